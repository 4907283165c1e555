#pragma once

// The program's entry: initialises the application, creates the windows, runs the event loop.
int ProgramMain(int argc, char **argv);
