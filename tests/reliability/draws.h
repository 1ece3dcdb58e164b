#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

namespace altavan {

// A small random generator of the tests' own, so that a seed gives the same cases with every
// compiler and library.
class Draws {
public:
    // Starts from a fixed seed.
    explicit Draws(uint64_t seed) : State(seed) {}
    // The next 31 random bits.
    uint32_t Next()
    {
        State = State * 6364136223846793005ULL + 1442695040888963407ULL;
        return uint32_t(State >> 33);
    }
    // A whole number from 0 to n - 1.
    int Below(int n) { return int(Next() % uint32_t(n)); }
    // True in about `percent` of the calls.
    bool Chance(int percent) { return Below(100) < percent; }
    // One of the items.
    QString Pick(const QStringList& items) { return items[Below(int(items.size()))]; }
    // A run of `count` random decimal digits.
    QString Digits(int count)
    {
        QString text;
        for (int i = 0; i < count; ++i)
            text += QChar(u'0' + Below(10));
        return text;
    }

private:
    uint64_t State;
};

} // namespace altavan
