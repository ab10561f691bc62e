#pragma once

#include <QtGlobal>

// A process started by the platform's test host names its configuration in this variable; under it the program
// starts nothing that reaches out (error reporting, updates, the session restore).
inline bool isRunningUnderTestHost()
{
    return qEnvironmentVariableIsSet("XCTestConfigurationFilePath");
}
