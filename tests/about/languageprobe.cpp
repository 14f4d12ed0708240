// Prints the language class (0 German, 1 English, 2 Other) found in the environment: the
// desktop's locale is read once per process, so each environment needs a process of its own.
#include "language.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    const QCoreApplication application(argc, argv);
    std::printf("%d\n", static_cast<int>(skyledger::UserLanguage()));
    return 0;
}
