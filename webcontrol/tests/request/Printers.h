// Readable failure output for the byte strings and maps the request logic works on.
#pragma once

#include <ostream>

#include <QByteArray>
#include <QMap>
#include <QString>

// googletest looks for PrintTo in the namespace of the argument's type, which is why these
// overloads are global.
inline void PrintTo(const QByteArray& bytes, std::ostream* out)
{
    *out << '"';
    for (const char c : bytes) {
        // As a signed char, 0xc3 would be negative and so would the table index below; unsigned,
        // it gives 12 and 3, printed as \xc3.
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\\' || byte == '"')
            *out << '\\' << c;
        else if (byte >= 0x20 && byte < 0x7f)
            *out << c;
        else
            *out << "\\x"
                 << "0123456789abcdef"[byte >> 4] << "0123456789abcdef"[byte & 15];
    }
    *out << "\" (" << bytes.size() << " bytes)";
}

// The size printed counts UTF-8 bytes, not characters.
inline void PrintTo(const QString& text, std::ostream* out)
{
    PrintTo(text.toUtf8(), out);
}

inline void PrintTo(const QMap<QByteArray, QByteArray>& map, std::ostream* out)
{
    *out << '{';
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        PrintTo(it.key(), out);
        *out << ": ";
        PrintTo(it.value(), out);
        *out << "; ";
    }
    *out << '}';
}
