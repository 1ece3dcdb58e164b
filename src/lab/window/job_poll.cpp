#include "lab/window/job_poll.h"

#include "platform/guard.h"

#include <utility>

namespace altavan {

JobPoll::JobPoll(QObject* owner, std::function<void()> look)
{
    Timer.setInterval(PollMs);
    QObject::connect(&Timer, &QTimer::timeout, owner, [look = std::move(look)] { Guard(look); });
}

} // namespace altavan
