// Page rectangles, pagination and the clipboard entry, without a view.
#include <cstring>

#include <gtest/gtest.h>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "output/ClipboardEntry.h"
#include "output/OutputFile.h"
#include "output/PageRects.h"

namespace {

using framix::output::PagePiece;
using framix::output::PageRect;

// Writes each rectangle as [left,top,width,height] with nothing in between, so one string
// comparison covers the number, the order and the values. An empty list gives an empty string,
// which is what the rejected lines below expect.
std::string describe(const QVector<PageRect>& rects)
{
    std::string text;
    for (const PageRect& r : rects)
        text += "[" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
                std::to_string(r.width) + "," + std::to_string(r.height) + "]";
    return text;
}

TEST(PageRects, ParsesLinesInOrderAndSkipsThoseWithoutFourFields)
{
    struct Case
    {
        const char* data;
        const char* rects;
    };
    // A line counts only with exactly four fields, but a bad field does not reject its line:
    // 99999999999 does not fit a 32-bit int and becomes 0 while 1, 2 and 3 beside it are kept. A
    // rejected line does not stop the lines after it either.
    const Case cases[] = {
        {"", ""},
        {"0,0,794,1123", "[0,0,794,1123]"},
        {"0,0,794,1123\n0,1123,794,1123", "[0,0,794,1123][0,1123,794,1123]"},
        // Order of the lines is kept, not sorted.
        {"0,500,10,10\n0,0,10,10", "[0,500,10,10][0,0,10,10]"},
        // Trailing comma: five fields.
        {"0,0,794,1123,", ""},
        {"0,0,794", ""},
        {"1,2,3,4,5\n6,7,8,9", "[6,7,8,9]"},
        // Empty lines and a trailing line feed are empty parts, skipped.
        {"\n1,2,3,4\n\n", "[1,2,3,4]"},
        // Fields that are not decimal integers count as 0.
        {"a,200,300,400", "[0,200,300,400]"},
        {"1.5,0x10,,12px", "[0,0,0,0]"},
        {"-10,-20,30,40", "[-10,-20,30,40]"},
        {"+5,6,7,8", "[5,6,7,8]"},
        {"99999999999,1,2,3", "[0,1,2,3]"},
        // Line ends from another platform and padding do not spoil the numbers.
        {"1, 2 ,3,4\r\n5,6,7,8\r", "[1,2,3,4][5,6,7,8]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(describe(framix::output::parsePageRects(QString::fromUtf8(c.data))), c.rects)
            << "data: " << c.data;
}

TEST(PageRects, AreasWithoutWidthOrHeightAreAllTheSame)
{
    struct Case
    {
        PageRect a;
        PageRect b;
        bool same;
    };
    // A width or height of zero or less means "no area", and then left and top no longer matter:
    // (5, 5, 0, 10) equals (7, 9, 10, 0). A rectangle without area still differs from a real one.
    const Case cases[] = {
        {{0, 0, 10, 10}, {0, 0, 10, 10}, true},  {{0, 0, 10, 10}, {0, 1, 10, 10}, false},
        {{0, 0, 10, 10}, {0, 0, 11, 10}, false}, {{5, 5, 0, 10}, {7, 9, 10, 0}, true},
        {{5, 5, -3, 10}, {0, 0, 0, 0}, true},    {{0, 0, 0, 10}, {0, 0, 10, 10}, false},
        {{0, 0, 10, 10}, {0, 0, 10, -1}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(framix::output::coverSameArea(c.a, c.b), c.same) << describe({c.a, c.b});
        // The comparison must not depend on the order of its arguments, so each pair is checked
        // both ways.
        EXPECT_EQ(framix::output::coverSameArea(c.b, c.a), c.same) << describe({c.b, c.a});
    }
}

TEST(PageRects, PagesStartWhereAnAreaDiffersFromTheFirst)
{
    struct Case
    {
        QVector<PageRect> rects;
        QVector<bool> startsPage;
    };
    // The reference is the first rectangle, not the previous one. In the fourth case the areas
    // start at 0, 10 and 0: the second differs from the first and starts a page, the third equals
    // the first again and does not, although it differs from its neighbour. The first piece never
    // carries the flag, as the page it goes to is already there.
    const Case cases[] = {
        {{}, {}},
        {{{0, 0, 10, 10}, {0, 0, 10, 10}, {0, 0, 10, 10}}, {false, false, false}},
        {{{0, 0, 10, 10}, {0, 10, 10, 10}, {0, 20, 10, 10}}, {false, true, true}},
        // Back to the first area: drawn onto the current page again.
        {{{0, 0, 10, 10}, {0, 10, 10, 10}, {0, 0, 10, 10}}, {false, true, false}},
        {{{3, 4, 0, 10}, {8, 9, 10, 0}}, {false, false}},
        {{{3, 4, 0, 10}, {0, 0, 10, 10}}, {false, true}},
    };
    for (const Case& c : cases) {
        QVector<bool> starts;
        for (const PagePiece& piece : framix::output::planPages(c.rects))
            starts.append(piece.startsPage);
        // Comparing the whole vectors also checks that there is one piece for each rectangle, and
        // none for an empty list.
        EXPECT_EQ(starts, c.startsPage) << describe(c.rects);
    }
}

TEST(PageRects, PiecesDrawFromTheRectangleCornerCutToItsArea)
{
    // The middle rectangle has a width of 0, so its corner (40, 50) must be dropped as well; the
    // last one shows that negative corners are kept and not moved to 0.
    const QVector<PagePiece> pieces =
        framix::output::planPages({{100, 1123, 794, 500}, {40, 50, 0, 300}, {-5, -6, 7, 8}});
    // Stops the test here on a wrong size, since the lines below index up to 2.
    ASSERT_EQ(pieces.size(), 3);
    EXPECT_EQ(pieces[0].origin, QPoint(100, 1123));
    EXPECT_EQ(pieces[0].clip, QRect(100, 1123, 794, 500));
    // No area: the whole document from its top-left corner.
    EXPECT_EQ(pieces[1].origin, QPoint(0, 0));
    EXPECT_TRUE(pieces[1].clip.isEmpty());
    EXPECT_EQ(pieces[2].origin, QPoint(-5, -6));
    EXPECT_EQ(pieces[2].clip, QRect(-5, -6, 7, 8));
}

TEST(PageRects, OnlyTheExactSettingAsksForGreyScale)
{
    struct Case
    {
        const char* config;
        bool grayscale;
    };
    // The text color_mode:"grayscale" is looked for as it stands, anywhere in the setting. Single
    // quotes, a blank after the colon, other capitals or a quoted key all leave the output in
    // colour, so the setting is not read as JSON.
    const Case cases[] = {
        {"", false},
        {"color_mode:\"grayscale\"", true},
        {"{paper:\"a4\",color_mode:\"grayscale\",margin:0}", true},
        {"color_mode:'grayscale'", false},
        {"color_mode: \"grayscale\"", false},
        {"Color_mode:\"grayscale\"", false},
        {"color_mode:\"Grayscale\"", false},
        {"\"color_mode\":\"grayscale\"", false},
        {"color_mode:\"color\"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(framix::output::wantsGrayscale(QString::fromUtf8(c.config)), c.grayscale)
            << c.config;
}

// Encodes the values the way fillClipboardEntry() expects them: the data of each format as base64,
// but "mode" as plain text because it is compared directly and not decoded.
QMap<QByteArray, QByteArray> base64Parameters(const QMap<QByteArray, QByteArray>& plain)
{
    QMap<QByteArray, QByteArray> encoded;
    for (auto it = plain.cbegin(); it != plain.cend(); ++it)
        encoded.insert(it.key(), it.key() == "mode" ? it.value() : it.value().toBase64());
    return encoded;
}

TEST(ClipboardEntry, TextAndHtmlAndOtherTypesInOneEntry)
{
    QMimeData entry;
    // The explicit length of 5 keeps the bytes 1, 0, 2, 0, 3 together; without it QByteArray would
    // stop at the first zero byte. The escapes are written with three octal digits so that the
    // digit after each one stays a character of its own.
    const auto choice = framix::output::fillClipboardEntry(
        base64Parameters({{"text/plain", "plain \xc3\xa4"},
                          {"text/html", "<b>bold</b>"},
                          {"application/x-tavesk-ids", QByteArray("1\0002\0003", 5)}}),
        entry);
    EXPECT_EQ(choice, framix::output::ClipboardChoice::Clipboard);
    EXPECT_EQ(entry.text(), QString::fromUtf8("plain \xc3\xa4"));
    EXPECT_EQ(entry.html(), QStringLiteral("<b>bold</b>"));
    // Other types keep every byte, zero bytes included.
    EXPECT_EQ(entry.data(QStringLiteral("application/x-tavesk-ids")), QByteArray("1\0002\0003", 5));
    EXPECT_TRUE(entry.formats().contains(QStringLiteral("text/plain")));
    EXPECT_TRUE(entry.formats().contains(QStringLiteral("text/html")));
}

TEST(ClipboardEntry, TextsEndAtTheirFirstZeroByte)
{
    QMimeData entry;
    // The lengths count the zero byte: 4 + 1 + 4 for the plain text and 3 + 1 + 4 for the HTML.
    // Only these two formats are cut, unlike the custom type in the test above.
    framix::output::fillClipboardEntry(
        base64Parameters({{"text/plain", QByteArray("kept\0lost", 9)},
                          {"text/html", QByteArray("<i>\0</i>", 8)}}),
        entry);
    EXPECT_EQ(entry.text(), QStringLiteral("kept"));
    EXPECT_EQ(entry.html(), QStringLiteral("<i>"));
}

TEST(ClipboardEntry, Base64IsDecodedLeniently)
{
    struct Case
    {
        QByteArray value;
        QString text;
    };
    // Characters outside the base64 alphabet are skipped and the closing "=" may be missing, so
    // four spellings give "hello". "!!!" has no usable character left and decodes to an empty
    // text, not to an error.
    const Case cases[] = {
        {"aGVsbG8=", "hello"},
        {"aGVs bG8=", "hello"},
        {"aGVs\nbG8", "hello"},
        {"a*G!V#s%b$G8", "hello"},
        {"", ""},
        {"!!!", ""},
    };
    for (const Case& c : cases) {
        QMimeData entry;
        framix::output::fillClipboardEntry({{"text/plain", c.value}}, entry);
        EXPECT_EQ(entry.text(), c.text) << c.value.constData();
    }
}

TEST(ClipboardEntry, ModeChoosesTheClipboardAndIsNoFormat)
{
    struct Case
    {
        QByteArray mode;
        framix::output::ClipboardChoice choice;
    };
    // Names are matched with their exact capitals. Anything else, such as "selection", "Primary"
    // or an empty mode, falls back to the normal clipboard.
    const Case cases[] = {
        {"Clipboard", framix::output::ClipboardChoice::Clipboard},
        {"Selection", framix::output::ClipboardChoice::Selection},
        {"FindBuffer", framix::output::ClipboardChoice::FindBuffer},
        {"selection", framix::output::ClipboardChoice::Clipboard},
        {"Primary", framix::output::ClipboardChoice::Clipboard},
        {"", framix::output::ClipboardChoice::Clipboard},
    };
    for (const Case& c : cases) {
        QMimeData entry;
        EXPECT_EQ(
            framix::output::fillClipboardEntry({{"mode", c.mode}, {"text/plain", "eA=="}}, entry),
            c.choice)
            << c.mode.constData();
        // The mode only steers the choice. If it were stored as a format too, programs that paste
        // would see it in the list.
        EXPECT_EQ(entry.formats(), QStringList({"text/plain"})) << c.mode.constData();
    }
}

}  // namespace

namespace {

// What createPDF may write to: each kind of file system entry the page could name.
TEST(OutputFile, OnlyRegularFilesAndNewNamesAreClaimed)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString regular = folder.filePath(QStringLiteral("regular.pdf"));
    {
        // The inner block closes the file, so "kept" is on disk before the claims start and can be
        // compared at the end.
        QFile file(regular);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("kept");
    }
    const QString fifo = folder.filePath(QStringLiteral("fifo"));
    // A plain blocking open of a FIFO for writing waits until a reader comes. There is none here,
    // so a claim that opened it that way would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString socketPath = folder.filePath(QStringLiteral("socket"));
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listening, 0);
    // Zeroed, so the path copied in below is followed by a zero byte; the strict "less than" in
    // the length check keeps room for that byte.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketName = QFile::encodeName(socketPath);
    ASSERT_LT(static_cast<size_t>(socketName.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, socketName.constData(), static_cast<size_t>(socketName.size()));
    // bind() alone creates the socket's entry in the folder, so neither listen() nor a peer is
    // needed.
    ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // Links are judged by what they point to: the one to the FIFO must be refused, the one to the
    // regular file accepted.
    ASSERT_TRUE(QFile::link(fifo, folder.filePath(QStringLiteral("to-fifo.pdf"))));
    ASSERT_TRUE(QFile::link(regular, folder.filePath(QStringLiteral("to-regular.pdf"))));

    const struct
    {
        QString path;
        bool claimed;
    } cases[] = {
        {regular, true},
        {folder.filePath(QStringLiteral("to-regular.pdf")), true},
        {folder.filePath(QStringLiteral("new.pdf")), true},
        {fifo, false},
        {folder.filePath(QStringLiteral("to-fifo.pdf")), false},
        {socketPath, false},
        {QStringLiteral("/dev/null"), false},
        {folder.path(), false},
        {folder.filePath(QStringLiteral("missing/new.pdf")), false},
        {folder.filePath(QStringLiteral("n")) + QChar(0) + QStringLiteral("ul.pdf"), false},
        {QString(), false},
    };
    for (const auto& c : cases) {
        // The regular file is claimed twice, directly and through its link, and must survive both
        // with its content. Claiming "new.pdf" creates it, as checked below.
        EXPECT_EQ(framix::output::claimOutputFile(c.path), c.claimed) << c.path.toStdString();
    }
    ::close(listening);

    // A claimed file keeps its content until the printer writes it; a new one now exists.
    QFile kept(regular);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("kept"));
    EXPECT_TRUE(QFileInfo(folder.filePath(QStringLiteral("new.pdf"))).isFile());
    // A C file call would read the name with the zero byte as just "n", so a file of that name
    // would show that the path had been cut instead of refused.
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("n"))));
    // A refused claim must not create the parent folder on the way.
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("missing"))));
}

}  // namespace
