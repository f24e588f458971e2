// Makes a crashing test executable end with a non-zero exit code on every platform.
#pragma once

namespace vorlan::tests {

void InstallCrashGuard();

} // namespace vorlan::tests
