/*
 * Checks the text of an access log line for fixed times, so that it depends on neither the
 * machine's time zone nor its language. The time zone and the locale belong to the whole process,
 * so the fixture saves them before each test and puts the zone back afterwards. The test runs one
 * table of cases under three locales and expects the same bytes each time.
 */
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <locale>
#include <string>

#include <gtest/gtest.h>

#include "Printers.h"
#include "request/DebugOutput.h"

namespace {

// Each case fixes the time zone so the local time text is known, and the user's locale, which
// must not change the text.
class AccessLogTest : public testing::Test
{
protected:
    void SetUp() override
    {
        const char* tz = std::getenv("TZ");
        // An unset TZ is remembered apart from an empty one, since the two can mean different
        // zones; a null pointer must not reach the string either.
        hadZone_ = tz != nullptr;
        if (hadZone_)
            savedZone_ = tz;
        // With a null name setlocale() only asks. Its result may be overwritten by the next call,
        // hence the copy.
        savedLocale_ = std::setlocale(LC_ALL, nullptr);
    }
    void TearDown() override
    {
        if (hadZone_)
            setenv("TZ", savedZone_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        std::setlocale(LC_ALL, savedLocale_.c_str());
        std::locale::global(std::locale::classic());
    }
    static void useZone(const char* zone)
    {
        setenv("TZ", zone, 1);
        // Makes the C library read TZ again.
        tzset();
    }
    // As a Qt application does at start, for C and C++ alike.
    static bool useLocale(const char* name)
    {
        if (!std::setlocale(LC_ALL, name))
            return false;
        std::locale::global(std::locale(name));
        return true;
    }

private:
    bool hadZone_ = false;
    std::string savedZone_;
    std::string savedLocale_;
};

TEST_F(AccessLogTest, FormatsLocalTimeMethodUrlAndLength)
{
    const struct
    {
        const char* zone;
        std::time_t now;
        QByteArray method;
        QByteArray url;
        int length;
        QByteArray line;
    } cases[] = {
        {"UTC0", 0, "GET", "/app/Doc/list", 5,
         "[dbg] fmxj - - [ Thu, 01 Jan 1970 00:00:00 +0000 ] \"GET /app/Doc/list HTTP/1.1 \" 5"},
        {"CET-1CEST,M3.5.0,M10.5.0/3", 1719835200, "POST", "/app/ControlContext/select", 2,
         "[dbg] fmxj - - [ Mon, 01 Jul 2024 14:00:00 +0200 ] \"POST /app/ControlContext/select "
         "HTTP/1.1 \" 2"},
        {"EST5", 1700000000, "", "", 0,
         "[dbg] fmxj - - [ Tue, 14 Nov 2023 17:13:20 -0500 ] \"  HTTP/1.1 \" 0"},
        // The day a German locale writes as "Mi, 16 Dez 2026".
        {"UTC0", 1797379200, "GET", "/", 0,
         "[dbg] fmxj - - [ Wed, 16 Dec 2026 00:00:00 +0000 ] \"GET / HTTP/1.1 \" 0"},
        {"UTC0", 86399, QByteArray("GE\0T", 4), QByteArray("/app/x\0/y", 9), 1234567,
         "[dbg] fmxj - - [ Thu, 01 Jan 1970 23:59:59 +0000 ] \"GE /app/x HTTP/1.1 \" 1234567"},
    };
    for (const char* locale : {"C", "de_DE.UTF-8", "fr_FR.UTF-8"}) {
        SCOPED_TRACE(locale);
        // A missing locale fails the test; skipping it would hide that nothing was compared.
        ASSERT_TRUE(useLocale(locale)) << "the locale is not installed (locales-all has it)";
        for (const auto& c : cases) {
            SCOPED_TRACE(c.zone);
            useZone(c.zone);
            EXPECT_EQ(framix::request::accessLogLine(c.method, c.url, c.length, c.now), c.line);
        }
    }
}

}  // namespace
