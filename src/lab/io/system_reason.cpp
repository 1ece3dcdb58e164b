#include "lab/io/system_reason.h"

#include "results/safe_save.h"

#include <cerrno>

namespace altavan {

std::string RussianSystemReason(int errorNumber)
{
#ifndef _WIN32
    // The command line runs in the C locale, where the system's texts are English.
    switch (errorNumber) {
    case ENOENT:
        return "нет такого файла или папки";
    case EACCES:
    case EPERM:
        return "нет прав доступа";
    case EISDIR:
        return "это папка, а не файл";
    case ENOTDIR:
        return "часть пути — не папка";
    case ENOSPC:
        return "на диске нет места";
#ifdef EDQUOT
    case EDQUOT:
        return "превышена дисковая квота";
#endif
    case EROFS:
        return "файловая система только для чтения";
    case ELOOP:
        return "слишком много символьных ссылок (ссылки образуют петлю)";
    case ENAMETOOLONG:
        return "слишком длинное имя файла";
    case EFBIG:
        return "файл слишком велик";
    case EIO:
        return "ошибка ввода-вывода";
    case EPIPE:
        return "читающая сторона канала закрыта";
    case ENOMEM:
        return "не хватает памяти";
    case EMFILE:
    case ENFILE:
        return "открыто слишком много файлов";
    case EBUSY:
    case ETXTBSY:
        return "файл занят";
    default:
        break;
    }
#endif
    // Windows gives its texts in the user's language itself.
    return SystemReason(errorNumber);
}

} // namespace altavan
