// The floor the demo application's start-up and idle memory are held against: a web view and
// nothing else, in a window of the host window's size, showing a static local page.
//
// Usage: framix_bare_view PAGE [SECONDS]
// Prints "ready" once the page has loaded, then stays idle until killed or for SECONDS.
#include <QApplication>
#include <QTimer>
#include <QUrl>
#include <QWebView>
#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() < 2) {
        std::fputs("usage: framix_bare_view PAGE [SECONDS]\n", stderr);
        return 2;
    }
    QWebView view;
    QObject::connect(&view, &QWebView::loadFinished, &app, [](bool ok) {
        std::puts(ok ? "ready" : "failed");
        std::fflush(stdout);
        if (!ok)
            QApplication::exit(1);
    });
    if (arguments.size() > 2)
        QTimer::singleShot(arguments[2].toInt() * 1000, &app, &QApplication::quit);
    view.resize(1100, 760);
    view.load(QUrl::fromLocalFile(arguments[1]));
    view.show();
    return QApplication::exec();
}
