// altavan-lab: many particles on the main program's model, with their statistics; or the
// statistics of a table the main program saved. Without arguments on a screen it is the lab
// window, otherwise the command line.

#include "lab/cli/command.h"
#include "lab/cli/console.h"
#include "lab/window/lab_window.h"

#include <optional>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc == 1) {
        if (const std::optional<int> status = altavan::RunLabWindow(argc, argv)) {
            return *status;
        }
    }
    altavan::AttachParentConsole();
    return altavan::RunCommand(std::vector<std::string>(argv + 1, argv + argc));
}
