// altavan-lab: many particles on the main program's model, with their statistics; or the
// statistics of a table the main program saved. Without arguments on a screen it is the lab
// window, and with a file alone the window showing that file; otherwise the command line.

#include "lab/cli/command.h"
#include "lab/cli/process.h"
#include "lab/window/application.h"

#include <optional>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || altavan::IsFileArgument(args)) {
        const char* file = args.empty() ? nullptr : argv[1];
        if (const std::optional<int> status = altavan::RunLabWindow(argc, argv, file)) {
            return *status;
        }
    }
    altavan::SetUpProcess();
    return altavan::RunCommand(args);
}
