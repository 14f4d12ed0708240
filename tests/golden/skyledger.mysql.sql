SET NAMES latin1;
Drop Database if exists Skyledger;
Create Database Skyledger;
Use Skyledger;
DROP TABLE if exists payloads;
DROP TABLE if exists rocket;
CREATE TABLE IF NOT EXISTS rocket (
  Launchid VarChar(12) NOT NULL,
  LaunchDate Date NOT NULL,
  LaunchTime time NOT NULL,
  LaunchVehicle VarChar(20) NOT NULL,
  Launchnumber VarChar(16) NOT NULL,
  Launchsite VarChar(21) NOT NULL,
  Success Bit NOT NULL,
  Lid integer primary key
);
CREATE TABLE IF NOT EXISTS payloads (
  Cospar VarChar(15) NOT NULL,
  Payload VarChar(30) NOT NULL,
  Originalname VarChar(25) NOT NULL,
  Satcat VarChar(28) NOT NULL,
  Ref VarChar(94) NOT NULL,
  pid integer primary key,
  lid integer NOT NULL,
  foreign key (lid) references rocket(lid)
);
START TRANSACTION;
INSERT INTO rocket VALUES ('1961-A01','1961.03.07','04:12','Aster*','A-101','Northfield Range LC-1',1,1);
INSERT INTO payloads VALUES ('1961-A01A','Kestrel 1','Pustelga','S00101','Hale61',0,1);
INSERT INTO rocket VALUES ('1961-A02','1961.04.09','22:30','Aster*','A-102','Northfield Range LC-1',0,2);
INSERT INTO payloads VALUES ('1961-A02A','Kestrel 2','Pustelga-2','S00102','Hale61',1,2);
INSERT INTO rocket VALUES ('1961-A03','1961.06.16','11:02','Aster Heavy','AH-1','Coastal Test Site 3',1,3);
INSERT INTO payloads VALUES ('1961-A03A','Beacon Probe','','S00103','Hale61 p.4',2,3);
INSERT INTO payloads VALUES ('1961-A03B','Beacon Probe Shroud','','S00104','Hale61 p.4',3,3);
INSERT INTO rocket VALUES ('1962-A01','1962.01.23','09:55','Corvid-1','C1-01','Coastal Test Site 3',1,4);
INSERT INTO payloads VALUES ('1962-A01A','Meridian 1','Meridian-Alpha','S00110','Orb Rev 12',4,4);
INSERT INTO rocket VALUES ('1962-A02','1962.02.14','00:00','Corvid-1','C1-02','Coastal Test Site 3',1,5);
INSERT INTO payloads VALUES ('1962-A02A','Kid''s Sat','Kid''s Satellite','S00111','Orb Rev 12',5,5);
INSERT INTO payloads VALUES ('1962-A02B','Kid''s Sat Rocket Body','','S00112','Orb Rev 12',6,5);
INSERT INTO rocket VALUES ('1963-A01','1963.05.02','18:00','Aster**','A-130','Inland Plateau LC-5',1,6);
INSERT INTO payloads VALUES ('1963-A01A','Lantern 1','Fonar''','S00120','Hale63',7,6);
INSERT INTO payloads VALUES ('1963-A01B','Lantern 2','Fonar''-2','S00121','Hale63',8,6);
INSERT INTO payloads VALUES ('1963-A01C','Lantern 3','Fonar''-3','S00122','Hale63',9,6);
INSERT INTO payloads VALUES ('1963-A01D','Lantern Dispenser','','S00123','Hale63',10,6);
INSERT INTO payloads VALUES ('1963-A01E','Lantern Debris','','S00124','Hale63',11,6);
INSERT INTO rocket VALUES ('1965-A01','1965.08.30','03:15','Corvid-2*','C2-07','Inland Plateau LC-5',1,7);
INSERT INTO payloads VALUES ('1965-A01A','Vesta Lander (Ves{\\tau}a)','Vesta-L','S00150','NSSDC 65-1',12,7);
INSERT INTO payloads VALUES ('1965-A01B','Vesta Bus','','S00151','NSSDC 65-1',13,7);
INSERT INTO rocket VALUES ('1967-A01','1967.11.11','12:14','Aster Heavy','AH-9','Northfield Range LC-2',0,8);
INSERT INTO payloads VALUES ('1967-A01A','Gull 4','Chaika 4','S00170','Hale67',14,8);
INSERT INTO rocket VALUES ('1970-A01','1970.12.31','23:59','Corvid-2*','C2-21','Sea Platform Odyssey',1,9);
INSERT INTO payloads VALUES ('1970-A01A','Heron Weather 1','','S00201','WMO 70/3',15,9);
INSERT INTO payloads VALUES ('1970-A01B','Heron Weather 1 Stage 2','','S00202','WMO 70/3',16,9);
INSERT INTO rocket VALUES ('1972-A01','1972.02.29','06:01','Aster*','A-188','Northfield Range LC-1',1,10);
INSERT INTO payloads VALUES ('1972-A01A','Leap Day Relay','','S00220','Hale72',17,10);
INSERT INTO rocket VALUES ('1975-A01','1899.12.30','10:10','Corvid-2*','C2-40','Coastal Test Site 3',1,11);
INSERT INTO payloads VALUES ('1975-A01A','Calendar Test Sat','','S00250','Errata 75',18,11);
INSERT INTO rocket VALUES ('1978-A01','1978.07.04','14:32','Tern 3B','T3B-02','Equatorial Launch Cen',1,12);
INSERT INTO payloads VALUES ('1978-A01A','Pelican Comsat 1','PC-1','S00280','ITU 78-114',19,12);
INSERT INTO payloads VALUES ('1978-A01B','Pelican Comsat 2','PC-2','S00281','ITU 78-114',20,12);
INSERT INTO payloads VALUES ('1978-A01C','Tern 3B Upper Stage','','S00282','ITU 78-114',21,12);
INSERT INTO rocket VALUES ('1981-A01','1981.04.21','12:00','Albatross SRB','AO-F1','Eastern Cape Complex',1,13);
INSERT INTO payloads VALUES ('1981-A01A','Albatross Orbiter','AO-1','S00310','Press Kit 81',22,13);
INSERT INTO rocket VALUES ('1984-A01','1984.09.01','00:01','Tern 3B','T3B-11','Equatorial Launch Cen',1,14);
INSERT INTO payloads VALUES ('1984-A01A','Stork Nav 1','','S00340','ITU 84-7',23,14);
INSERT INTO payloads VALUES ('1984-A01B','Stork Nav 2','','S00341','ITU 84-7',24,14);
INSERT INTO payloads VALUES ('1984-A01C','Stork Nav 3','','S00342','ITU 84-7',25,14);
INSERT INTO payloads VALUES ('1984-A01D','Stork Nav 4','','S00343','ITU 84-7 (lost)',26,14);
INSERT INTO rocket VALUES ('1986-A01','1986.01.17','16:38','Albatross SRB','AO-F25','Eastern Cape Complex',0,15);
INSERT INTO payloads VALUES ('1986-A01A','Osprey Science Pack','','S00360','Board Rep 86',27,15);
INSERT INTO rocket VALUES ('1990-A01','1990.05.08','12:33','Albatross SRB','AO-F31','Eastern Cape Complex',1,16);
INSERT INTO payloads VALUES ('1990-A01A','Wide Eye Observatory','WEO','S00400','Press Kit 90',28,16);
INSERT INTO rocket VALUES ('1993-A01','1993.10.19','05:40','Kite-1','K1-003','Island Spaceport',0,17);
INSERT INTO payloads VALUES ('1993-A01A','Tiny Cube A; Tiny Cube B','','S00430','Cubesat DB',29,17);
INSERT INTO rocket VALUES ('1997-A01','1997.10.02','08:43','Corvid-4*','C4-12','Coastal Test Site 3',1,18);
INSERT INTO payloads VALUES ('1997-A01A','Ringwatcher','','S00470','Mission 97',30,18);
INSERT INTO payloads VALUES ('1997-A01B','Ringwatcher Probe','Pr{\\o}be Delta','S00471','Mission 97',31,18);
INSERT INTO rocket VALUES ('2001-A01','2001.01.05','18:30','Kite-2','K2-017','Island Spaceport',1,19);
INSERT INTO payloads VALUES ('2001-A01A','Sparrow 7','','S00500','Cubesat DB',32,19);
INSERT INTO payloads VALUES ('2001-A01B','Sparrow 8','','S00501','Cubesat DB',33,19);
INSERT INTO payloads VALUES ('2001-A01C','Sparrow 9','','S00502','Cubesat DB',34,19);
INSERT INTO rocket VALUES ('2004-A01','2004.03.11','07:17','Tern 5G','T5G-158','Equatorial Launch Cen',1,20);
INSERT INTO payloads VALUES ('2004-A01A','Comet Rendezvous','','S00540','Agency Rep',35,20);
INSERT INTO rocket VALUES ('2008-A01','2008.09.09','23:15','Harrier 1','Flight 4','Atoll Test Range',1,21);
INSERT INTO payloads VALUES ('2008-A01A','Ballast Demo Mass','','S00580','Company PR',36,21);
INSERT INTO rocket VALUES ('2010-A01','2010.06.22','18:45','Harrier 9','H9-001','Eastern Cape Complex',1,22);
INSERT INTO payloads VALUES ('2010-A01A','Qualification Mass','','S00600','Company PR',37,22);
INSERT INTO rocket VALUES ('2013-A01','2013.11.06','01:15','Mustang I','ST1-9','Barrier Island Pad 0B',1,23);
INSERT INTO payloads VALUES ('2013-A01A','Cube Swarm 01','','S00630','Cubesat DB',38,23);
INSERT INTO payloads VALUES ('2013-A01B','Cube Swarm 02','','S00631','Cubesat DB',39,23);
INSERT INTO payloads VALUES ('2013-A01C','Cube Swarm 03','','S00632','Cubesat DB',40,23);
INSERT INTO payloads VALUES ('2013-A01D','Cube Swarm 04','','S00633','Cubesat DB',41,23);
INSERT INTO payloads VALUES ('2013-A01E','Cube Swarm 05','','S00634','Cubesat DB',42,23);
INSERT INTO payloads VALUES ('2013-A01F','Cube Swarm 06','','S00635','Cubesat DB',43,23);
INSERT INTO payloads VALUES ('2013-A01G','Cube Swarm 07','','S00636','Cubesat DB',44,23);
INSERT INTO rocket VALUES ('2016-A01','2016.08.26','13:07','Harrier 9','H9-029','Eastern Cape Complex',0,24);
INSERT INTO payloads VALUES ('2016-A01A','Comsat Pathfinder','','S00660','Company PR',45,24);
INSERT INTO rocket VALUES ('2018-A01','2018.02.17','20:45','Harrier Heavy','HH-001','Eastern Cape Complex',1,25);
INSERT INTO payloads VALUES ('2018-A01A','Demo Mass Simulator','','S00680','Company PR',46,25);
INSERT INTO rocket VALUES ('2020-A01','2020.05.13','19:22','Harrier 9','H9-085','Eastern Cape Complex',1,26);
INSERT INTO payloads VALUES ('2020-A01A','Crew Capsule Demo 2','','S00700','Company PR',47,26);
INSERT INTO payloads VALUES ('2020-A01B','Harrier 9 Stage 2','','S00701','Company PR',48,26);
INSERT INTO rocket VALUES ('2021-A01','2021.12.03','12:20','Lumen 5','L5-031','Equatorial Launch Cen',1,27);
INSERT INTO payloads VALUES ('2021-A01A','Deep Field Survey','DFS','S00720','Agency Kit',49,27);
INSERT INTO rocket VALUES ('2023-A01','2023.04.05','13:33','Titanus','T-07/U-2','Gulf Coast Site',0,28);
INSERT INTO payloads VALUES ('2023-A01A','Titanus Flight Test 1','','S00740','Company PR',50,28);
INSERT INTO rocket VALUES ('2024-A01','2024.01.19','00:00','Kite-2','K2-102','Island Spaceport',1,29);
INSERT INTO payloads VALUES ('2024-A01A','Müller Ionosonde','','S00760','Cubesat DB \\',51,29);
COMMIT;
CREATE INDEX rockindex ON rocket (LaunchVehicle);
CREATE INDEX payloadindex ON payloads (Payload);
CREATE INDEX alternatenameindex ON payloads (Originalname);
