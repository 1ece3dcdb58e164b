#pragma once

#include "platform/messagebox.h"

#include <QString>
#include <QStringList>

namespace altavan {

// Takes the place of the program's message boxes and notes each one as "<kind>|<text>", the
// kind being "Warning", "Confirm" or "Error"; the titles are kept beside them.
class BoxRecorder {
public:
    // The boxes since the last Clear, oldest first.
    QStringList Seen;
    // Their titles, in the same order.
    QStringList Titles;
    // The answer every confirmation gets: true for Yes.
    bool Answer = false;

    // Starts taking the boxes' place, with nothing noted and confirmations answered No.
    void Install()
    {
        Clear();
        Answer = false;
        SetBoxInterceptor([this](BoxKind kind, const QString& title, const QString& text) {
            Seen << Entry(kind, text);
            Titles << title;
            return Answer;
        });
    }

    // Lets the program show real boxes again.
    void Remove() { SetBoxInterceptor({}); }

    // Forgets the boxes noted so far.
    void Clear()
    {
        Seen.clear();
        Titles.clear();
    }

    // How a box of `kind` showing `text` is noted.
    static QString Entry(BoxKind kind, const QString& text)
    {
        switch (kind) {
        case BoxKind::Warning:
            return "Warning|" + text;
        case BoxKind::Confirmation:
            return "Confirm|" + text;
        case BoxKind::Error:
            break;
        }
        return "Error|" + text;
    }
};

} // namespace altavan
