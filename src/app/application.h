#pragma once

namespace altavan {

// Starts the program: the application object, Form1, then Form2 and Form3 hidden, and the
// message loop; returns when the main window has been closed.
int RunApplication(int argc, char* argv[]);

// Application-wide settings shared by the program and the GUI tests: hints on with a 500 ms
// wake-up, the program's version data.
void ConfigureApplication();

} // namespace altavan
