#pragma once

// A test program's run: the scratch user directories, the platform (offscreen unless
// one is set), the application object, and every test. What main returns.
int RunTestProgram(int argc, char** argv);
