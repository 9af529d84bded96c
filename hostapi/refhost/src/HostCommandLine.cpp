/*
 * Turns the program's arguments into changes to a HostSettings, in two steps. parse() hands the
 * arguments to QCommandLineParser and words its failures, then applyTo() copies the given options
 * into a settings object. parse() has to run first, because applyTo() and the inline accessors
 * read what the parser kept. applyTo() changes nothing in this object, so it can be run more than
 * once, also over settings already filled from a file.
 */
#include "HostCommandLine.h"

namespace refhost {
namespace {

// An argument's option name: without its leading dashes and any "=value".
QString optionName(const QString& argument)
{
    int dashes = 0;
    while (dashes < argument.size() && argument.at(dashes) == QLatin1Char('-'))
        ++dashes;
    // Section 0 ends at the first '=', so "--option=a=b" becomes "option=a=b" and then "option".
    return argument.mid(dashes).section(QLatin1Char('='), 0, 0);
}

// The argument as written that the parser found no option for: "-x", "--x" or "--x=value".
QString writtenOption(const QStringList& arguments, const QString& name)
{
    // Index 0 holds the program's name, which is no option.
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments.at(i).startsWith(QLatin1Char('-')) && optionName(arguments.at(i)) == name)
            return arguments.at(i);
    }
    return QStringLiteral("--") + name;
}

}  // namespace

// The value name given as third argument is what makes an option take a value; help, version and
// dev have none and are plain flags. The options are kept as members because the later isSet(),
// value() and values() calls ask the parser with the same objects.
HostCommandLine::HostCommandLine()
    : help_(QStringList{QStringLiteral("h"), QStringLiteral("help")},
            QStringLiteral("Shows this help and ends.")),
      version_(QStringLiteral("version"), QStringLiteral("Shows the version and ends.")),
      page_(QStringLiteral("page"),
            QStringLiteral("The page to show, below the application's js folder "
                           "(demo/index.html)."),
            QStringLiteral("NAME")),
      option_(QStringLiteral("option"),
              QStringLiteral("A host option the control reads; repeatable, a later value of the "
                             "same name wins."),
              QStringLiteral("NAME=VALUE")),
      message_(QStringLiteral("message"),
               QStringLiteral("A message handed to the control as soon as it exists; "
                              "repeatable."),
               QStringLiteral("TEXT")),
      exitAfter_(QStringLiteral("exit-after"),
                 QStringLiteral("Ends with status 124 after this many milliseconds."),
                 QStringLiteral("MS")),
      screenshot_(QStringLiteral("screenshot"),
                  QStringLiteral("Saves a picture of the main window once the page is ready, "
                                 "then closes."),
                  QStringLiteral("FILE.png")),
      dev_(QStringLiteral("dev"),
           QStringLiteral("Developer mode: the page's console messages, script errors and failed "
                          "loads go to standard error, and the inspector opens."))
{
    parser_.setApplicationDescription(
        QStringLiteral("A stand-in for the host application: it loads the web control's plug-in "
                       "and places one control on a form."));
    // "-page" reads as "--page"; no option has a one-letter form to bundle.
    parser_.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser_.addOptions({help_, version_, page_, option_, message_, exitAfter_, screenshot_, dev_});
    parser_.addPositionalArgument(
        QStringLiteral("settings"),
        QStringLiteral("The settings file, looked up in the current folder; a missing file "
                       "means the defaults. The options given override it."),
        QStringLiteral("[SETTINGS.ini]"));
}

QString HostCommandLine::parse(const QStringList& arguments)
{
    // parse() only reports failure, while QCommandLineParser::process() would print the error and
    // end the program itself.
    if (!parser_.parse(arguments)) {
        if (!parser_.unknownOptionNames().isEmpty())
            return QStringLiteral("unknown option %1")
                .arg(writtenOption(arguments, parser_.unknownOptionNames().first()));
        // The parser takes any next argument as a value, so only the last one can lack it.
        const QString last = arguments.value(arguments.size() - 1);
        // With "--page" as the last argument, optionName() gives "page", which is among page_'s
        // names, so the text is "--page needs a value". A new option that takes a value has to be
        // added to this list, or its missing value gets the parser's own wording.
        for (const QCommandLineOption* withValue :
             {&page_, &option_, &message_, &exitAfter_, &screenshot_}) {
            if (last.startsWith(QLatin1Char('-')) && !last.contains(QLatin1Char('=')) &&
                withValue->names().contains(optionName(last)))
                return QStringLiteral("%1 needs a value").arg(last);
        }
        return parser_.errorText();
    }
    const QStringList positional = parser_.positionalArguments();
    // Index 0 is the settings file, so index 1 is the first argument too many and the one named in
    // the error.
    if (positional.size() > 1)
        return QStringLiteral("more than one settings file: \"%1\"").arg(positional.at(1));
    return QString();
}

QString HostCommandLine::applyTo(HostSettings& settings) const
{
    // An option that was not given leaves the setting as it was. If it was repeated, value()
    // returns the last one.
    if (parser_.isSet(page_))
        settings.page = parser_.value(page_);
    for (const QString& assignment : parser_.values(option_)) {
        const int equals = assignment.indexOf(QLatin1Char('='));
        // -1 means there is no '=' and 0 means the name is empty; both are refused. "a=b=c" gives
        // the name "a" and the value "b=c", and "a=" gives an empty value.
        if (equals <= 0)
            return QStringLiteral("option \"%1\" is not NAME=VALUE").arg(assignment);
        // Appending puts these after any options already in settings, and the later value of a
        // name is the one that wins.
        settings.options.append({assignment.left(equals), assignment.mid(equals + 1)});
    }
    settings.messages.append(parser_.values(message_));
    if (parser_.isSet(screenshot_))
        settings.screenshot = parser_.value(screenshot_);
    // The flag can only switch developer mode on; without it, a value already in settings stays.
    if (parser_.isSet(dev_))
        settings.dev = true;
    // Each repeated value is checked, not just the last: "5" then "9" leaves 9, but "x" then "9"
    // is an error. Returning here leaves the changes made above in settings.
    for (const QString& value : parser_.values(exitAfter_)) {
        if (!parseMilliseconds(value, settings.exitAfterMs))
            return QStringLiteral("--exit-after \"%1\" is not a number of milliseconds").arg(value);
    }
    return QString();
}

}  // namespace refhost
