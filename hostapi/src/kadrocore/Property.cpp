/*
 * Implements properties as light handles on a shared cursor and context, and runs expressions
 * through a handler table shared by the process. Plain copies move together; cursorCopy gives a
 * handle that moves on its own. The result of an expression is a new property that carries a value
 * but is not bound, so asking it for a path or an instance throws.
 */
#include <map>

#include "kadrocore/kadro.h"

namespace kadro {

// The loid counts only while positioned is true; instanceLoid throws otherwise.
struct Property::Cursor
{
    std::string path;
    bool positioned = false;
    std::int64_t loid = 0;
};

struct Property::CursorWithContext
{
    Cursor cursor;
    PropertyContext context;
};

namespace {

// Shared, so that a call keeps its handler alive without copying it, even when the handler
// registers another under its own pattern while it runs.
using SharedHandler = std::shared_ptr<const ExpressionHandler>;

std::map<std::string, SharedHandler>& handlers()
{
    static std::map<std::string, SharedHandler> registered;
    return registered;
}

SharedHandler findHandler(const std::string& expression)
{
    // An exact match wins over the wildcard of the same controller.
    auto exact = handlers().find(expression);
    if (exact != handlers().end())
        return exact->second;
    auto separator = expression.find("::");
    if (separator == std::string::npos)
        return nullptr;
    // "Controller::*" is composed in a buffer kept between lookups, so a lookup allocates nothing.
    thread_local std::string pattern;
    // The two extra characters keep the colons: in "Echo::showAction" the separator is at 4, so
    // six characters are taken and the pattern becomes "Echo::*".
    pattern.assign(expression, 0, separator + 2);
    pattern += '*';
    auto controller = handlers().find(pattern);
    return controller == handlers().end() ? nullptr : controller->second;
}

}  // namespace

// Most properties, results among them, never use their context: it is made when first needed.
Property::Property() = default;

// Going through sharedContext makes the other's context if it has none yet. Copying an empty
// pointer would let each copy make its own later, and parameters set on one would not reach the
// other.
Property::Property(const Property& other)
    : cursor(other.cursor), context(other.sharedContext()), result(other.result)
{
}

Property& Property::operator=(const Property& other)
{
    cursor = other.cursor;
    context = other.sharedContext();
    result = other.result;
    return *this;
}

Property::~Property() = default;

Property Property::bound(String hierarchyPath)
{
    Property property;
    property.cursor = std::make_shared<Cursor>();
    property.cursor->path = hierarchyPath.str();
    return property;
}

void Property::requireBound(const char* operation) const
{
    if (!cursor)
        throw Exception(
            (std::string("kadro::Property::") + operation + ": property is not bound").c_str());
}

String Property::hierarchyPath() const
{
    requireBound("hierarchyPath");
    return String(cursor->path.c_str());
}

bool Property::positioned() const
{
    requireBound("positioned");
    return cursor->positioned;
}

std::int64_t Property::instanceLoid() const
{
    requireBound("instanceLoid");
    if (!cursor->positioned)
        throw Exception("kadro::Property::instanceLoid: property stands on no instance");
    return cursor->loid;
}

Property Property::cursorCopy() const
{
    requireBound("cursorCopy");
    // One allocation holds both the new cursor and the new context.
    auto own = std::make_shared<CursorWithContext>();
    // The values are copied, not the pointers, so later moves and parameters on the copy leave
    // this property unchanged.
    own->cursor = *cursor;
    if (context)
        own->context = *context;
    Property copy;
    // Each pointer refers to one member but owns the whole block, which therefore lives until both
    // the cursor and the context are released.
    copy.cursor = std::shared_ptr<Cursor>(own, &own->cursor);
    copy.context = std::shared_ptr<PropertyContext>(own, &own->context);
    return copy;
}

const std::shared_ptr<PropertyContext>& Property::sharedContext() const
{
    if (!context)
        context = std::make_shared<PropertyContext>();
    return context;
}

PropertyContext& Property::propertyContext()
{
    return *sharedContext();
}

Property Property::executeExpression(String expression)
{
    requireBound("executeExpression");
    const SharedHandler handler = findHandler(expression.str());
    if (!handler)
        throw Exception(("kadro: unknown expression " + expression.str()).c_str());
    Property result;
    // The handler gets this property, not a cursor copy, so a cursor move it makes is seen by the
    // caller. An exception from it passes through.
    result.result = Value((*handler)(*this, expression));
    return result;
}

Value& Property::value()
{
    return result;
}

void Property::setHierarchyPath(String path)
{
    requireBound("setHierarchyPath");
    cursor->path = path.str();
}

void Property::setInstance(std::int64_t loid)
{
    requireBound("setInstance");
    cursor->positioned = true;
    cursor->loid = loid;
}

void Property::clearInstance()
{
    requireBound("clearInstance");
    cursor->positioned = false;
    cursor->loid = 0;
}

void Property::registerHandler(const String& pattern, ExpressionHandler handler)
{
    // Registering a pattern again replaces its earlier handler.
    handlers()[pattern.str()] = std::make_shared<const ExpressionHandler>(std::move(handler));
}

void Property::clearHandlers()
{
    handlers().clear();
}

}  // namespace kadro
