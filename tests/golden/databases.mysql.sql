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
INSERT INTO rocket VALUES ('2031-001','2031.02.03','00:00','Aster*','A-201','Northfield Range LC-1',1,1);
INSERT INTO payloads VALUES ('2031-001A','Kid''s Sat','O''Brien''s ''''Twin''''','S10001','Ref; with semicolon',0,1);
INSERT INTO rocket VALUES ('2031-002','2031.03.17','08:15','Corvid-2**','C2-77','Coastal Test Site 3',0,2);
INSERT INTO payloads VALUES ('2031-002A','Venus (Ven{\\mu}s)','Ends in backslash\\','S10002','C:\\logs\\2031\\',1,2);
INSERT INTO payloads VALUES ('2031-002B','x''); DROP TABLE rocket; --','\\''; --','S10003','C:\\logs\\2031\\',2,2);
INSERT INTO payloads VALUES ('2031-002C','Café ÄÖÜ ßÿ € §','München-°','S10004','C:\\logs\\2031\\',3,2);
INSERT INTO rocket VALUES ('2031-003','1899.12.30','23:59','Tern 3B','T3B-90','Island Spaceport',1,3);
INSERT INTO payloads VALUES ('2031-003A','Bad Date Sat','','S10005','Errata',4,3);
COMMIT;
CREATE INDEX rockindex ON rocket (LaunchVehicle);
CREATE INDEX payloadindex ON payloads (Payload);
CREATE INDEX alternatenameindex ON payloads (Originalname);
