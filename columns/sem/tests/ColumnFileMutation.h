#pragma once
// Damage for the column files' fuzz loops: one to six random inserts,
// removals, replacements or truncations of a good file's bytes.

#include <random>

#include <QByteArray>

namespace columnfilemutation
{

inline QByteArray Mutated(const QByteArray& good, const QByteArray& alphabet, std::mt19937& rng)
{
    QByteArray body = good;
    const int edits = 1 + static_cast<int>(rng() % 6);
    for (int e = 0; e < edits; ++e) {
        const int at = static_cast<int>(rng() % static_cast<unsigned>(body.size() + 1));
        switch (rng() % 4) {
        case 0: body.insert(at, alphabet.at(static_cast<int>(rng() % alphabet.size()))); break;
        case 1:
            if (at < body.size())
                body.remove(at, 1 + static_cast<int>(rng() % 8));
            break;
        case 2:
            if (at < body.size())
                body[at] = alphabet.at(static_cast<int>(rng() % alphabet.size()));
            break;
        default: body.truncate(at); break;
        }
    }
    return body;
}

} // namespace columnfilemutation
