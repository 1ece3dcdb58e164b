#include "lab/cli/outcome.h"

#include "lab/cli/options.h"

#include <cerrno>
#include <cstdio>

namespace altavan {

int Fail(int code, const std::string& message)
{
    std::fprintf(stderr, "altavan-lab: %s\n", message.c_str());
    return code;
}

int PrintSummary(const LabOptions& options, const std::string& summary)
{
    std::FILE* stream = options.Trajectories == "-" || options.Msd == "-" ? stderr : stdout;
    errno = 0;
    if (std::fwrite(summary.data(), 1, summary.size(), stream) == summary.size() && std::fflush(stream) == 0) {
        return ExitDone;
    }
    return Fail(ExitWriteFailure, errno == EPIPE ? "сводку не вывести: программа, читавшая её, завершилась раньше"
                                                 : "не удаётся вывести сводку");
}

} // namespace altavan
