// Clipboard requests of the page's script, on the real clipboards of the X display.
#include <QApplication>
#include <QClipboard>
#include <QMimeData>

#include "ControlFixture.h"

namespace {

// Each test starts with known text on both the ordinary clipboard and the selection, so a request
// that touches the wrong one shows up as a changed text.
class Clipboard : public ControlFixture
{
protected:
    void SetUp() override
    {
        ControlFixture::SetUp();
        ASSERT_NE(createControl(), nullptr);
        ASSERT_TRUE(fillAndWait());
        // The selection is an X11 feature; without it half of the checks below would have nothing
        // to look at.
        ASSERT_TRUE(QApplication::clipboard()->supportsSelection());
        QApplication::clipboard()->setText(QStringLiteral("clipboard before"),
                                           QClipboard::Clipboard);
        QApplication::clipboard()->setText(QStringLiteral("selection before"),
                                           QClipboard::Selection);
    }

    // The script encodes each value as Base64, then as a URL component; names go as they are.
    QString copy(const QString& formFields)
    {
        // btoa accepts only characters up to 255, so unescape(encodeURIComponent(...)) first turns
        // the text into its UTF-8 bytes. The outer encodeURIComponent protects the "+", "/" and
        // "=" of Base64, which have a meaning of their own in a form. The mode is sent without
        // Base64.
        return js(QStringLiteral("(function(fields) {"
                                 "  var form = [];"
                                 "  for (var name in fields) form.push(name + '=' +"
                                 "    encodeURIComponent(name == 'mode' ? fields[name] :"
                                 "    btoa(unescape(encodeURIComponent(fields[name])))));"
                                 "  return fmx.ajax('POST', '/app/Clipboard/copy', form.join('&'),"
                                 "    'json');"
                                 "})(%1)")
                      .arg(formFields))
            .toString();
    }

    // The clipboard owns the returned data and may replace it with the next copy, so fetch it
    // again after each request.
    static const QMimeData* entry(QClipboard::Mode mode)
    {
        return QApplication::clipboard()->mimeData(mode);
    }
};

TEST_F(Clipboard, OneEntryOffersEveryFormatOfTheRequest)
{
    ASSERT_EQ(copy(QStringLiteral("{'text/plain': 'Gr\\u00fc\\u00dfe', "
                                  "'text/html': '<b>Gr\\u00fc\\u00dfe</b>', "
                                  "'application/x-tavesk-id': 'Document(42)'}")),
              QStringLiteral("{}"));
    const QMimeData* clipboard = entry(QClipboard::Clipboard);
    ASSERT_NE(clipboard, nullptr);
    EXPECT_TRUE(clipboard->hasText());
    EXPECT_TRUE(clipboard->hasHtml());
    // The literal is split because "e" is a hexadecimal digit and would otherwise be read as part
    // of the \x9f escape.
    EXPECT_EQ(clipboard->text(), QString::fromUtf8("Gr\xc3\xbc\xc3\x9f"
                                                   "e"));
    EXPECT_EQ(clipboard->html(), QString::fromUtf8("<b>Gr\xc3\xbc\xc3\x9f"
                                                   "e</b>"));
    EXPECT_EQ(clipboard->data(QStringLiteral("application/x-tavesk-id")),
              QByteArray("Document(42)"));
    // Without a mode only the ordinary clipboard is filled.
    EXPECT_EQ(entry(QClipboard::Selection)->text(), QStringLiteral("selection before"));
}

TEST_F(Clipboard, ModeChoosesWhichClipboardIsFilled)
{
    struct Case
    {
        const char* mode;
        QString clipboard;
        QString selection;
    };
    const Case cases[] = {
        {"Selection", "clipboard before", "chosen"},
        {"Clipboard", "chosen", "selection before"},
        // An unknown mode keeps the ordinary clipboard.
        {"Primary", "chosen", "selection before"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // Restored in each round, since the round before has overwritten one of the two: after the
        // first case the selection holds "chosen".
        QApplication::clipboard()->setText(QStringLiteral("clipboard before"),
                                           QClipboard::Clipboard);
        QApplication::clipboard()->setText(QStringLiteral("selection before"),
                                           QClipboard::Selection);
        copy(QStringLiteral("{'mode': '%1', 'text/plain': 'chosen'}").arg(c.mode));
        EXPECT_EQ(entry(QClipboard::Clipboard)->text(), c.clipboard);
        EXPECT_EQ(entry(QClipboard::Selection)->text(), c.selection);
        // The mode is a choice, not a format.
        EXPECT_FALSE(entry(QClipboard::Selection)->formats().contains(QStringLiteral("mode")));
        EXPECT_FALSE(entry(QClipboard::Clipboard)->formats().contains(QStringLiteral("mode")));
    }
}

// A request for a clipboard the display lacks must not fall back to the ordinary one, unlike the
// unknown mode "Primary" above. Both texts are still those from SetUp.
TEST_F(Clipboard, AFindBufferRequestLeavesTheDisplaysClipboardsAlone)
{
    // This display has no find buffer.
    ASSERT_FALSE(QApplication::clipboard()->supportsFindBuffer());
    copy(QStringLiteral("{'mode': 'FindBuffer', 'text/plain': 'searched'}"));
    EXPECT_EQ(entry(QClipboard::Clipboard)->text(), QStringLiteral("clipboard before"));
    EXPECT_EQ(entry(QClipboard::Selection)->text(), QStringLiteral("selection before"));
}

}  // namespace
