/*
 * Exercises the view inside the control as a user would, with key presses, modal dialogs, the
 * clipboard and the inspector window, and checks the settings and log lines that go with them.
 * Debug mode comes from environment variables, and FMX_DEBUG has to be set before createControl()
 * to shape the actions and settings. Shortcut tests need an active window with the view focused.
 * Dialog tests schedule their answer first and then run the script that blocks in the dialog.
 */
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebFrame>
#include <QWebInspector>
#include <QWebSettings>

#include "ControlFixture.h"
#include "WebKitPage.h"
#include "WebKitView.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

class View : public ControlFixture
{
protected:
    void TearDown() override
    {
        ControlFixture::TearDown();
        // Environment variables belong to the whole process; left set, they would put the tests
        // that follow into debug mode.
        qunsetenv("FMX_DEBUG");
        qunsetenv("FMX_DEBUG_CONSOLE");
    }

    // Usable only after createControl(). The cast gives null for a widget of another class, and
    // the tests use the result without checking it.
    WebKitView* view() const { return qobject_cast<WebKitView*>(fmx->widget()); }

    // Shows the form with the view focused, so that widget shortcuts reach it.
    bool showFocused()
    {
        form->show();
        form->activateWindow();
        // A widget gets keyboard focus only in an active window. The wait gives up after its
        // timeout and returns false, which lets the caller stop instead of sending keys that
        // trigger nothing.
        if (!QTest::qWaitForWindowActive(form.get()))
            return false;
        view()->setFocus();
        QApplication::processEvents();
        return view()->hasFocus();
    }

    // Finds an action by its text, so tests do not depend on positions, which shift by two in
    // debug mode. The result is null for an unknown text, such as "inspect" without debug mode.
    QAction* action(const QString& text) const
    {
        for (QAction* candidate : view()->actions())
            if (candidate->text() == text)
                return candidate;
        return nullptr;
    }

    static void press(QWidget* widget, const QKeySequence& sequence)
    {
        // A key sequence stores key and modifiers in one integer, which the mask takes apart:
        // Ctrl+0 is 0x04000030, giving key 0x30 and the Ctrl modifier. Only the first key
        // combination of a sequence is sent.
        const int combined = sequence[0];
        QTest::keyClick(widget, Qt::Key(combined & ~Qt::KeyboardModifierMask),
                        Qt::KeyboardModifiers(combined & Qt::KeyboardModifierMask));
        QApplication::processEvents();
    }
};

// The expected look of one action. The context decides whether the shortcut also works while a
// child of the view has the focus, so it is compared like the key itself.
struct ActionCase
{
    const char* text;
    QKeySequence shortcut;
    Qt::ShortcutContext context;
};

// Standard keys need the application's platform, so the table is built on demand.
QList<ActionCase> alwaysActions()
{
    // The order counts, because the comparison goes by position.
    return {
        {"print", QKeySequence(QKeySequence::Print), Qt::WidgetShortcut},
        {"print pdf", QKeySequence("Shift+Ctrl+P"), Qt::WidgetShortcut},
        {"zoom in", QKeySequence(QKeySequence::ZoomIn), Qt::WidgetWithChildrenShortcut},
        {"zoom out", QKeySequence(QKeySequence::ZoomOut), Qt::WidgetShortcut},
        {"zoom default", QKeySequence("Ctrl+0"), Qt::WidgetShortcut},
        {"fullscreen", QKeySequence(QKeySequence::FullScreen), Qt::WidgetWithChildrenShortcut},
        {"Find", QKeySequence(QKeySequence::Find), Qt::WidgetShortcut},
        {"FindNext", QKeySequence(QKeySequence::FindNext), Qt::WidgetShortcut},
        {"FindPrev", QKeySequence(QKeySequence::FindPrevious), Qt::WidgetShortcut},
        {"Exit", QKeySequence(QKeySequence::Quit), Qt::WidgetWithChildrenShortcut},
    };
}

void expectActions(const QList<QAction*>& actions, const QList<ActionCase>& expected)
{
    // Guards the indexing below. A fatal assertion leaves only this helper, not the test that
    // called it.
    ASSERT_EQ(actions.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(actions[i]->text(), QString::fromLatin1(expected[i].text));
        EXPECT_EQ(actions[i]->shortcut(), expected[i].shortcut) << expected[i].text;
        EXPECT_EQ(actions[i]->shortcutContext(), expected[i].context) << expected[i].text;
    }
}

TEST_F(View, ActionTableWithoutDebug)
{
    createControl();
    expectActions(view()->actions(), alwaysActions());
    // As children of the view the actions are destroyed together with it.
    for (QAction* action : view()->actions())
        EXPECT_EQ(action->parent(), view());
}

TEST_F(View, ActionTableInDebugModeStartsWithReloadAndInspect)
{
    qputenv("FMX_DEBUG", "1");
    createControl();
    QList<ActionCase> expected = alwaysActions();
    expected.prepend({"inspect", QKeySequence("Shift+Ctrl+I"), Qt::WidgetShortcut});
    // Prepended last and therefore first in the list: reload, inspect, then the actions that are
    // there in either mode.
    expected.prepend({"reload", QKeySequence(QKeySequence::Refresh), Qt::WidgetShortcut});
    expectActions(view()->actions(), expected);
    // The other bindings of the help key stay as alternatives of "inspect".
    QList<QKeySequence> inspectKeys = QKeySequence::keyBindings(QKeySequence::HelpContents);
    // A platform may bind no key to help. The empty entry makes sure that there is a first element
    // to replace, so an empty list and a list of one key both end up as just Shift+Ctrl+I.
    if (inspectKeys.isEmpty())
        inspectKeys << QKeySequence();
    inspectKeys[0] = QKeySequence("Shift+Ctrl+I");
    EXPECT_EQ(action("inspect")->shortcuts(), inspectKeys);

    QWebSettings* settings = QWebSettings::globalSettings();
    EXPECT_TRUE(settings->testAttribute(QWebSettings::DeveloperExtrasEnabled));
    EXPECT_TRUE(settings->testAttribute(QWebSettings::LocalStorageEnabled));
    // The effective user id in the name keeps users who share one temporary directory apart.
    EXPECT_EQ(settings->localStoragePath(),
              QStandardPaths::writableLocation(QStandardPaths::TempLocation) +
                  QStringLiteral("/fmx-localstorage-") + QString::number(::geteuid()));
}

TEST_F(View, DebugModeKeepsThePagesStorageInAFolderOfTheUsersOwn)
{
    QTemporaryDir shared;
    ASSERT_TRUE(shared.isValid());
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QByteArray previousTemp = qgetenv("TMPDIR");
    // On Unix the temporary directory of Qt follows TMPDIR, so the storage folder is created below
    // this test's own directory and the real one is left alone.
    qputenv("TMPDIR", QFile::encodeName(shared.path()));
    qputenv("FMX_DEBUG", "1");
    const QString folder =
        shared.path() + QStringLiteral("/fmx-localstorage-") + QString::number(::geteuid());

    // A link planted at the folder's name is refused: nothing lands where it points.
    ASSERT_TRUE(QFile::link(elsewhere.path(), folder));
    createControl();
    QWebSettings* settings = QWebSettings::globalSettings();
    // The control is still created, only without this folder as storage path, and the link's
    // target stays empty.
    EXPECT_NE(settings->localStoragePath(), folder);
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
    // The first control goes before the second try. QFile::remove() deletes the link itself, not
    // the directory it points to, which frees the name for a real folder.
    delete control;
    control = nullptr;
    ASSERT_TRUE(QFile::remove(folder));

    createControl();
    EXPECT_EQ(settings->localStoragePath(), folder);
    EXPECT_TRUE(settings->testAttribute(QWebSettings::LocalStorageEnabled));
    const auto mode = [](const QString& path) {
        struct stat info
        {
        };
        // lstat() does not follow links, so a link in place of the folder or file would show as a
        // link and fail the comparison. Zero stands for a path that cannot be read.
        return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode : 0;
    };
    // Type and permissions are compared together: a real directory that only its owner may enter.
    // The storage file has to be there already, with owner-only access, before any page is loaded.
    EXPECT_EQ(mode(folder), static_cast<mode_t>(S_IFDIR | 0700));
    const QString storageFile = folder + QStringLiteral("/file__0.localstorage");
    EXPECT_EQ(mode(storageFile), static_cast<mode_t>(S_IFREG | 0600));
    // The engine writes the page's storage into that file and leaves its mode alone.
    ASSERT_TRUE(fillAndWait());
    js("localStorage.setItem('key', 'value')");
    // The engine writes the storage some time after setItem() returns, so the size is polled for
    // up to 100 times 50 ms, five seconds in all.
    for (int wait = 0; wait < 100 && QFileInfo(storageFile).size() == 0; ++wait)
        QTest::qWait(50);
    EXPECT_GT(QFileInfo(storageFile).size(), 0);
    EXPECT_EQ(mode(storageFile), static_cast<mode_t>(S_IFREG | 0600));
    // qgetenv() returns a null array for an unset variable and an empty one for a variable set to
    // nothing, so the former state can be restored exactly.
    if (previousTemp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", previousTemp);
}

TEST_F(View, ProcessWideSettingsForLocalPages)
{
    createControl();
    QWebSettings* settings = QWebSettings::globalSettings();
    EXPECT_TRUE(settings->testAttribute(QWebSettings::LocalContentCanAccessRemoteUrls));
    EXPECT_TRUE(settings->testAttribute(QWebSettings::JavascriptCanAccessClipboard));
    // The engine asks this when a script runs for long; false lets the script go on.
    EXPECT_FALSE(qobject_cast<WebKitPage*>(view()->page())->shouldInterruptJavaScript());
}

TEST_F(View, EachShortcutTriggersOnlyItsOwnAction)
{
    createControl();
    ASSERT_TRUE(fillAndWait());
    ASSERT_TRUE(showFocused());
    QSignalSpy find(fmx, SIGNAL(findInDocument()));
    QSignalSpy next(fmx, SIGNAL(findNextInDocument()));
    QSignalSpy previous(fmx, SIGNAL(findPrevInDocument()));

    // Keys whose slots open no dialog and keep the window open.
    const QStringList pressed = {"zoom in", "zoom out", "zoom default",
                                 "Find",    "FindNext", "FindPrev"};
    for (const QString& text : pressed) {
        // New spies for each key start counting at zero. They are in the order of
        // view()->actions(), so the index below fits both lists.
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        for (QAction* candidate : view()->actions())
            spies.push_back(std::make_unique<QSignalSpy>(candidate, SIGNAL(triggered())));
        press(view(), action(text)->shortcut());
        for (int i = 0; i < view()->actions().size(); ++i) {
            const QString name = view()->actions()[i]->text();
            // Checks every action, not only the pressed one, since two actions sharing a key would
            // make it ambiguous and trigger neither.
            EXPECT_EQ(spies[i]->count(), name == text ? 1 : 0)
                << "pressing " << text.toStdString() << " triggered " << name.toStdString();
        }
    }
    EXPECT_EQ(find.count(), 1);
    EXPECT_EQ(next.count(), 1);
    EXPECT_EQ(previous.count(), 1);
    // The zoom keys were pressed in the order in, out, default, so the factor has to be back at
    // its normal value.
    EXPECT_DOUBLE_EQ(view()->zoomFactor(), 1.0);
}

TEST_F(View, ExitKeyClosesTheWindows)
{
    // Runs only on the X display: the offscreen platform's key scheme binds no key to Quit.
    ASSERT_FALSE(QKeySequence(QKeySequence::Quit).isEmpty())
        << "this platform binds no key to Quit";
    createControl();
    ASSERT_TRUE(fillAndWait());
    ASSERT_TRUE(showFocused());
    QSignalSpy exit(action("Exit"), SIGNAL(triggered()));
    press(view(), QKeySequence(QKeySequence::Quit));
    EXPECT_EQ(exit.count(), 1);
    // The window is closed but not destroyed, so the form can still be asked whether it is
    // visible.
    EXPECT_FALSE(form->isVisible());
}

// Runs the View fixture once without and once with debug mode; the parameter is true for debug.
class DebugKeys : public View, public ::testing::WithParamInterface<bool>
{
};

TEST_P(DebugKeys, ReloadAndInspectorKeysOnlyInDebugMode)
{
    const bool debug = GetParam();
    if (debug)
        qputenv("FMX_DEBUG", "");
    createControl();
    ASSERT_TRUE(fillAndWait());
    js("fmx.loadFinished()");
    drain();
    js("log = []");
    ASSERT_TRUE(showFocused());
    QSignalSpy started(view(), SIGNAL(loadStarted()));
    press(view(), QKeySequence(QKeySequence::Refresh));
    if (debug) {
        // The load may start while press() handles events, and then waiting for another signal
        // would only time out. The count is therefore checked before the wait.
        ASSERT_TRUE(started.count() == 1 || started.wait(5000));
    }
    // Without debug mode there is no signal to wait for; handling the pending events gives a load
    // started by mistake the chance to be counted.
    drain();
    EXPECT_EQ(started.count(), debug ? 1 : 0);
    press(view(), QKeySequence("Shift+Ctrl+I"));
    EXPECT_EQ(view()->findChildren<QMainWindow*>().size(), debug ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(View, DebugKeys, ::testing::Bool());

TEST_F(View, RefreshLoadsThePageAgainAndAsksForData)
{
    createControl();
    ASSERT_TRUE(fillAndWait());
    js("fmx.loadFinished(); window.marker = 1");
    ASSERT_TRUE(waitForLoad([this] { view()->refresh(); }));
    // The marker was set on the old window object, so its absence proves a new document. The log
    // belongs to the page as well, so its single "reset" was recorded after the reload.
    EXPECT_EQ(js("typeof window.marker").toString(), QStringLiteral("undefined"));
    EXPECT_EQ(log(), QStringList({"reset"}));
}

TEST_F(View, InspectorWindowOpensOnceAndIsRebuiltAfterClosing)
{
    createControl();
    ASSERT_TRUE(fillAndWait());
    view()->inspect();
    // The second call has to reuse the open window; exactly one is expected below.
    view()->inspect();
    const QList<QMainWindow*> windows = view()->findChildren<QMainWindow*>();
    ASSERT_EQ(windows.size(), 1);
    // The guarded pointer turns null when the window is destroyed, which a plain pointer could not
    // show.
    QPointer<QMainWindow> first = windows[0];
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->size(), QSize(750, 500));
    EXPECT_TRUE(first->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(first->windowFlags().testFlag(Qt::CustomizeWindowHint));
    EXPECT_TRUE(first->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_NE(qobject_cast<QWebInspector*>(first->centralWidget()), nullptr);

    // A new page load keeps the inspector on the view's page.
    ASSERT_TRUE(waitForLoad([this] { fmx->load(); }));
    EXPECT_EQ(view()->findChildren<QMainWindow*>().size(), 1);

    first->close();
    // Closing a window with WA_DeleteOnClose only schedules its deletion. Sending the deferred
    // deletes carries it out now, so that the next inspect() meets a window that is really gone
    // and has to build a new one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    view()->inspect();
    const QList<QMainWindow*> again = view()->findChildren<QMainWindow*>();
    ASSERT_EQ(again.size(), 1);
    EXPECT_TRUE(again[0]->isVisible());
}

TEST_F(View, NoContextMenuEvenInDebugMode)
{
    qputenv("FMX_DEBUG", "");
    createControl();
    ASSERT_TRUE(fillAndWait());
    ASSERT_TRUE(showFocused());
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10),
                            view()->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(view(), &event);
    QApplication::processEvents();
    // An accepted event is not passed on to the parent widgets, so they cannot open a menu of
    // their own either.
    EXPECT_TRUE(event.isAccepted());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(View, CopySelectionPutsTextAndHtmlInOneEntry)
{
    writePage("page.html", recordingPage("<p id=\"p\"><b>bold</b> words</p>"));
    createControl();
    ASSERT_TRUE(fillAndWait());
    // Known text put in beforehand makes sure that the check cannot pass on what the clipboard
    // happened to hold.
    QApplication::clipboard()->setText("before");
    js("var r = document.createRange(); r.selectNodeContents(document.getElementById('p'));"
       "window.getSelection().addRange(r);");
    view()->copySelection();
    // Text and HTML are read from one clipboard entry, so a program pasting from it can choose
    // either form. The text has lost its markup while the HTML keeps the bold tag.
    const QMimeData* entry = QApplication::clipboard()->mimeData(QClipboard::Clipboard);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), QStringLiteral("bold words"));
    EXPECT_TRUE(entry->hasHtml());
    EXPECT_TRUE(entry->html().contains(QStringLiteral("<b>bold</b>")))
        << entry->html().toStdString();
}

// Answers the next modal dialog from the event loop and notes what it showed.
struct DialogSeen
{
    QString title;
    QStringList buttons;
    QString defaultButton;
    QString label;
    QString input;
    bool question = false;
    // Says whether the message is shown literally; otherwise markup in a page's text could be
    // rendered in the dialog.
    bool plainText = false;
};

void answerConfirm(DialogSeen& seen, const QString& click)
{
    // Has to be called before the script that opens the dialog. That script blocks, and the
    // dialog's own event loop fires the timer. The lambda keeps a reference to seen, which must
    // therefore outlive the dialog.
    QTimer::singleShot(0, [&seen, click] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen.title = box->windowTitle();
        seen.label = box->text();
        seen.question = box->icon() == QMessageBox::Question;
        seen.plainText = box->textFormat() == Qt::PlainText;
        // Everything is noted before a button is pressed, because the answer ends the dialog. A
        // box without a default button leaves the text empty.
        seen.defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
        for (QAbstractButton* button : box->buttons())
            seen.buttons << button->text();
        if (click == "Escape") {
            QTest::keyClick(box, Qt::Key_Escape);
            return;
        }
        for (QAbstractButton* button : box->buttons())
            if (button->text() == click)
                button->click();
    });
}

TEST_F(View, ConfirmSpeaksTheHostsLanguage)
{
    struct Case
    {
        const char* language;  // null: option unset
        const char* click;
        bool result;
        const char* title;
        QStringList buttons;
    };
    // Only the exact value "de" selects German; "DE", an empty value and an unset option all give
    // English. Escape counts as the negative answer in both languages.
    const Case cases[] = {
        {"de", "Ja", true, "Frage", {"Ja", "Nein"}},
        {"de", "Nein", false, "Frage", {"Ja", "Nein"}},
        {"de", "Escape", false, "Frage", {"Ja", "Nein"}},
        {"DE", "Yes", true, "Question", {"Yes", "No"}},
        {"en", "No", false, "Question", {"Yes", "No"}},
        {"", "Escape", false, "Question", {"Yes", "No"}},
        {nullptr, "Yes", true, "Question", {"Yes", "No"}},
    };
    createControl();
    ASSERT_TRUE(fillAndWait());
    for (const Case& c : cases) {
        if (c.language)
            kadro::Option::set("ISO_Language", c.language);
        else
            kadro::Option::unset("ISO_Language");
        // A new record for each case, since the button texts are appended and their number is
        // checked.
        DialogSeen seen;
        answerConfirm(seen, c.click);
        const QVariant result = js("confirm('Delete <b>all</b>?')");
        EXPECT_EQ(result.toBool(), c.result) << c.click;
        EXPECT_EQ(seen.title, QString::fromLatin1(c.title)) << c.click;
        EXPECT_EQ(seen.buttons.size(), 2);
        for (const QString& button : c.buttons)
            EXPECT_TRUE(seen.buttons.contains(button)) << button.toStdString();
        // The affirmative button comes first in each case's list and is the default.
        EXPECT_EQ(seen.defaultButton, c.buttons[0].toStdString().c_str());
        EXPECT_EQ(seen.label, QStringLiteral("Delete <b>all</b>?"));
        EXPECT_TRUE(seen.question);
        EXPECT_TRUE(seen.plainText);
    }
}

void answerPrompt(DialogSeen& seen, const QString& typed, bool accept)
{
    QTimer::singleShot(0, [&seen, typed, accept] {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        seen.title = dialog->windowTitle();
        seen.label = dialog->labelText();
        seen.input = dialog->textValue();
        // An input dialog does not list its buttons, so they are searched for among its child
        // widgets.
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            seen.buttons << button->text();
        if (!accept) {
            QTest::keyClick(dialog, Qt::Key_Escape);
            return;
        }
        // The text is set and the dialog accepted directly, without pressing a button, so the
        // button texts play no part in the answer.
        dialog->setTextValue(typed);
        dialog->done(QDialog::Accepted);
    });
}

TEST_F(View, PromptTitledWithItsMessageInBothLanguages)
{
    struct Case
    {
        const char* language;
        bool accept;
        QVariant result;
        QStringList buttons;
    };
    // Languages other than German fall back to English, as "fr" shows. A null variant stands for a
    // cancelled prompt.
    const Case cases[] = {
        {"de", true, QStringLiteral("typed"), {"Ok", "Abbrechen"}},
        {"de", false, QVariant(), {"Ok", "Abbrechen"}},
        {"en", true, QStringLiteral("typed"), {"Ok", "Cancel"}},
        {"fr", false, QVariant(), {"Ok", "Cancel"}},
    };
    createControl();
    ASSERT_TRUE(fillAndWait());
    for (const Case& c : cases) {
        kadro::Option::set("ISO_Language", c.language);
        DialogSeen seen;
        answerPrompt(seen, "typed", c.accept);
        const QVariant result = js("prompt('Name of the copy?', 'copy 1')");
        // Null is compared separately, because toString() gives an empty string for a cancelled
        // prompt and for an accepted empty entry alike.
        EXPECT_EQ(result.isNull(), c.result.isNull()) << c.language << c.accept;
        EXPECT_EQ(result.toString(), c.result.toString()) << c.language << c.accept;
        EXPECT_EQ(seen.title, QStringLiteral("Name of the copy?"));
        EXPECT_EQ(seen.label, QStringLiteral("Name of the copy?"));
        EXPECT_EQ(seen.input, QStringLiteral("copy 1"));
        for (const QString& button : c.buttons)
            EXPECT_TRUE(seen.buttons.contains(button)) << button.toStdString();
    }
}

TEST_F(View, ConsoleMessagesGoToTheDebugLogOnlyWhenAskedFor)
{
    createControl();
    ASSERT_TRUE(fillAndWait());
    {
        // The block ends this capture before the next one begins. The page was loaded earlier, so
        // only the message below is examined.
        MessageCapture capture;
        js("console.log('quiet')");
        EXPECT_TRUE(capture.messages().filter("fmx:log").isEmpty());
    }
    qputenv("FMX_DEBUG_CONSOLE", "");  // looked up for every message
    MessageCapture capture;
    js("console.log('less: compiled'); console.log('visible'); console.error('broken')");
    const QStringList lines = capture.messages().filter("fmx:log");
    // Three messages are written but two lines expected: the one beginning with "less:" is left
    // out. console.error() is logged in the same form as console.log(). Only the start of each
    // line is compared, which leaves room for details after the message.
    ASSERT_EQ(lines.size(), 2) << lines.join('|').toStdString();
    EXPECT_TRUE(lines[0].startsWith("[dbg] fmx:log visible")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("[dbg] fmx:log broken")) << lines[1].toStdString();
}

}  // namespace
