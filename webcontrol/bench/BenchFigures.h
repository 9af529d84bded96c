// What the benchmarks report alongside their own figures.
#pragma once

#include <QByteArray>
#include <QFile>
#include <algorithm>

// The middle value; with an even count, the mean of the two middle ones.
template <class Values>
typename Values::value_type median(Values values)
{
    std::sort(values.begin(), values.end());
    const auto n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The machine's load average over 1, 5 and 15 minutes, as /proc/loadavg gives it.
inline QByteArray loadAverage()
{
    QFile load(QStringLiteral("/proc/loadavg"));
    return load.open(QIODevice::ReadOnly) ? load.readAll().split(' ').mid(0, 3).join(' ')
                                          : QByteArray("unknown");
}
