/*
 * Pins down what the classes expose through Qt's meta-object system, which is also what page
 * scripts can call, and how the factory puts a control together. ownMembers turns a class's own
 * methods into text lines, and the MetaObject tests compare these with fixed lists, so a changed
 * name, type, parameter name or position fails. The Construction tests then create real controls,
 * with and without a handle, and check casts, parents and view settings before any page is loaded.
 */
#include <QMetaMethod>
#include <QMetaObject>
#include <QWebFrame>
#include <QWebPage>

#include "ControlFixture.h"
#include "WebKitPage.h"
#include "WebKitView.h"

namespace {

// "kind returnType name(type name, ...)" for every method a class adds to its meta-object.
QStringList ownMembers(const QMetaObject& meta)
{
    QStringList members;
    // Starting at methodOffset() leaves out inherited methods, such as those of QObject, and lists
    // only what the class itself declares.
    for (int index = meta.methodOffset(); index < meta.methodCount(); ++index) {
        const QMetaMethod method = meta.method(index);
        // A method that is not public adds an entry of its own, which no expected list contains,
        // so the comparison fails and names the method.
        if (method.access() != QMetaMethod::Public)
            members << QStringLiteral("not public: ") + QString::fromLatin1(method.name());
        const char* kind = method.methodType() == QMetaMethod::Signal ? "signal"
                           : method.methodType() == QMetaMethod::Slot ? "slot"
                                                                      : "method";
        QStringList arguments;
        const QList<QByteArray> types = method.parameterTypes();
        const QList<QByteArray> names = method.parameterNames();
        // value(i) yields an empty name where none is recorded, so an unnamed parameter appears as
        // its type followed by a space.
        for (int i = 0; i < types.size(); ++i)
            arguments << QString::fromLatin1(types[i] + ' ' + names.value(i));
        // All four texts go into one arg() call, which fills the places in a single pass; a
        // percent sign inside a type or name could not be taken for a place marker.
        members << QStringLiteral("%1 %2 %3(%4)")
                       .arg(QLatin1String(kind), QLatin1String(method.typeName()),
                            QLatin1String(method.name()), arguments.join(QStringLiteral(", ")));
    }
    return members;
}

// The order is part of the check: signals come first, then slots, then invokable methods, each
// group in the order of declaration. Adding, renaming or moving a script member in Framix means
// changing this list and the count in the test below.
const QStringList framixMembers = {
    "signal void ajaxError(QString response_data)",
    "signal void ajaxProgress(qlonglong bytes_received, qlonglong bytes_total)",
    "signal void ajaxSuccess(QString response_data)",
    "signal void controlMessage(QString response_data)",
    "signal void findInDocument()",
    "signal void findNextInDocument()",
    "signal void findPrevInDocument()",
    "signal void resetData()",
    "slot void ajaxErrorDeferrer()",
    "slot void ajaxSuccessDeferrer()",
    "slot void alertTaskbar()",
    "slot void controlMessageDeferrer()",
    "slot bool createPDF(QString qsFilename, QString qsdata, QString qspage_config)",
    "slot void exportPDF()",
    "slot void findInDocumentKeyHandler()",
    "slot void findNextInDocumentKeyHandler()",
    "slot void findPrevInDocumentKeyHandler()",
    "slot void loadFinished()",
    "slot void print()",
    "slot void quitApplication()",
    "slot void remoteRequestError(QNetworkReply::NetworkError network_error)",
    "slot void remoteRequestFinished()",
    "slot void remoteRequestProgress(qlonglong bytes_received, qlonglong bytes_total)",
    "slot void remoteRequestReadyRead()",
    "slot void remoteSslErrors(QList<QSslError> ssl_errors)",
    "slot void remoteSyncFinished()",
    "slot void remoteSyncReadyRead()",
    "slot void resetDataDeferrer()",
    "slot void setup()",
    "slot void syncronizeData(bool bState)",
    "slot bool toggleFullscreen()",
    "slot void zoomDefault()",
    "slot void zoomIn()",
    "slot void zoomOut()",
    "method QString ajax(QString qsajax_type, QString qsurl, QString qsdata, QString qsdata_type)",
    "method QString ajaxOption(QString qsdata_type, QString qsdata)",
    "method QString currentLanguage()",
    "method QString environmentValue(QString qs_environment_variable_name)",
    "method QString getDirectory(QString qsTitle, QString qsFilename)",
    "method QString getSpellcheckDictionaries()",
    "method QString getSpellcheckGuesses(QString qsword)",
    "method void highlightText(QString qsMessage)",
    "method void ignoreSpellcheckWord(QString qsword)",
    "method bool isVisible()",
    "method void learnSpellcheckWord(QString qsword)",
    "method QString openUrlInBrowser(QString qsurl)",
    "method bool setSpellcheckDictionary(QString qsLanguage)",
    "method bool spellcheckWord(QString qsword)",
    "method QString storageLocation(QString qs_storage_location_name)",
    "method QString listFolder(QString qsPath)",
    "method QString readTextFile(QString qsPath)",
    "method QString readBinaryFile(QString qsPath)",
    "method QString writeTextFile(QString qsPath, QString qsText, bool bAppend)",
    "method QString writeBinaryFile(QString qsPath, QString qsBase64, bool bAppend)",
    "method QString makeFolder(QString qsPath)",
    "method QString removeFile(QString qsPath)",
    "method QString copyToStorage(QString qsPath, QString qsStorageName)",
    "method QString copyFromStorage(QString qsStorageName, QString qsPath)",
};

// The count of 58 is made up of 8 signals, 26 slots and 24 invokable methods. It guards the list
// itself, while the last comparison guards the class.
TEST(MetaObject, FramixListsExactlyTheScriptMembersInOrder)
{
    EXPECT_STREQ(Framix::staticMetaObject.className(), "Framix");
    // UserControl is also a base of Framix but has no place in the meta-object chain, which goes
    // straight to QObject.
    EXPECT_EQ(Framix::staticMetaObject.superClass(), &QObject::staticMetaObject);
    EXPECT_EQ(framixMembers.size(), 58);
    EXPECT_EQ(ownMembers(Framix::staticMetaObject), framixMembers);
}

// Only slots declared by the two classes themselves appear here; the many that come from their Qt
// base classes are left out by ownMembers.
TEST(MetaObject, ViewAndPageSlots)
{
    EXPECT_STREQ(WebKitView::staticMetaObject.className(), "WebKitView");
    EXPECT_EQ(ownMembers(WebKitView::staticMetaObject),
              QStringList({"slot void copySelection()", "slot void inspect()",
                           "slot void refresh()", "slot void stopInspect()"}));
    EXPECT_STREQ(WebKitPage::staticMetaObject.className(), "WebKitPage");
    EXPECT_EQ(ownMembers(WebKitPage::staticMetaObject),
              QStringList({"slot bool shouldInterruptJavaScript()"}));
}

using Construction = ControlFixture;

TEST_F(Construction, CreateControlBuildsAControlWithItsViewOnTheHostsForm)
{
    // The leading :: is needed because the fixture has a member of the same name that would be
    // found first.
    UserControl* created = ::createControl(&handle, form.get(), "some/page.html");
    control = created;
    ASSERT_NE(created, nullptr);
    fmx = dynamic_cast<Framix*>(created);
    ASSERT_NE(fmx, nullptr);

    EXPECT_EQ(fmx->qt_metacast("Framix"), static_cast<void*>(fmx));
    // Framix has two bases, so its UserControl part can lie at another address than the object's
    // start. The cast by name must return the address of that part, or a caller would work on the
    // wrong memory.
    EXPECT_EQ(fmx->qt_metacast("UserControl"), static_cast<void*>(created));
    EXPECT_EQ(fmx->qt_metacast("QObject"), static_cast<void*>(static_cast<QObject*>(fmx)));
    // A name that is not among the bases gives null, even though the control owns a view of that
    // class in its widget().
    EXPECT_EQ(fmx->qt_metacast("WebKitView"), nullptr);
    EXPECT_EQ(created->handle(), &handle);
    // Control and view are both children of the host's form, so deleting the form destroys both.
    EXPECT_EQ(fmx->parent(), form.get());

    auto* view = qobject_cast<WebKitView*>(created->widget());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->parentWidget(), form.get());
    EXPECT_NE(qobject_cast<WebKitPage*>(view->page()), nullptr);
    EXPECT_FALSE(view->testAttribute(Qt::WA_OpaquePaintEvent));
    EXPECT_FALSE(view->testAttribute(Qt::WA_AcceptTouchEvents));
    EXPECT_EQ(view->focusPolicy(), Qt::WheelFocus);
    EXPECT_EQ(view->contextMenuPolicy(), Qt::DefaultContextMenu);
    // Nothing is loaded before the host's first fillData.
    EXPECT_TRUE(view->page()->mainFrame()->requestedUrl().isEmpty());
}

// A null handle is kept as null and does not stop the view from being created. fillData then has
// no property to work with and leaves the requested URL empty.
TEST_F(Construction, ControlWithoutHandleStillHasItsView)
{
    control = ::createControl(nullptr, form.get(), "");
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->handle(), nullptr);
    EXPECT_NE(control->widget(), nullptr);
    control->fillData();  // no handle: nothing is loaded, nothing breaks
    EXPECT_TRUE(qobject_cast<WebKitView*>(control->widget())
                    ->page()
                    ->mainFrame()
                    ->requestedUrl()
                    .isEmpty());
}

}  // namespace
