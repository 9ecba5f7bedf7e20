// The application arguments of the Qt test programs (their main makes the application object).
#pragma once

int& QtTestArgc();
char** QtTestArgv();
