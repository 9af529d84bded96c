// A host form with one web control bound to a host property, showing a page from a temporary
// folder whose script records what fmx delivers.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <QWidget>

#include "Framix.h"
#include "kadrocore/kadro.h"
#include "kadroform/UserControl.h"

class QWebFrame;

// Readable failure messages for Qt texts.
void PrintTo(const QString& text, std::ostream* out);
void PrintTo(const QStringList& texts, std::ostream* out);
void PrintTo(const QByteArray& bytes, std::ostream* out);

// Collects the debug messages written while it lives.
class MessageCapture
{
public:
    MessageCapture();
    ~MessageCapture();
    QStringList messages() const;
    bool contains(const QString& message) const { return messages().contains(message); }
};

class ControlFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The standard page: it connects to every delivery signal and keeps what arrives in the
    // script array "log" as "kind:text" entries.
    static QByteArray recordingPage(const QByteArray& body = QByteArray());
    // Writes a page below the application's js folder of the temporary data root.
    void writePage(const QString& name, const QByteArray& html);
    QString pageFolder() const;

    // Creates the control through the plug-in's entry, as the host does.
    Framix* createControl(const QByteArray& pageName = "page.html");
    // fillData (which loads the page) and waits until the view has loaded it.
    bool fillAndWait();
    bool waitForLoad(const std::function<void()>& start);

    QWebFrame* mainFrame() const;
    QVariant js(const QString& script);
    // The text as a script string literal.
    static QString jsString(const QString& text);
    QStringList log();
    // Lets the event loop deliver everything that is queued.
    static void drain();

    QTemporaryDir dataRoot;
    std::unique_ptr<QWidget> form;
    UserControlHandle handle;
    kadro::Property property;
    std::vector<std::string> hostMessages;
    UserControl* control = nullptr;
    Framix* fmx = nullptr;
};
