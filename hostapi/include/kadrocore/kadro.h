// What the plug-in uses of the host's object database library (kadrocore), plus the few host-side
// calls a host program makes to set options, bind properties and register expression handlers.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

// Exported by the library itself (KADROCORE_BUILD), imported by everything that uses it.
#if defined(_WIN32) && defined(KADROCORE_BUILD)
#define KADROCORE_EXPORT __declspec(dllexport)
#elif defined(_WIN32)
#define KADROCORE_EXPORT __declspec(dllimport)
#else
#define KADROCORE_EXPORT __attribute__((visibility("default")))
#endif

namespace kadro {

// 8-bit text; callers treat it as UTF-8.
class KADROCORE_EXPORT String
{
public:
    String() = default;
    String(const char* text);
    explicit String(std::int64_t number);

    String& operator=(const char* text);
    String& operator+=(const String& other);
    bool operator==(const String& other) const { return text == other.text; }

    const char* data() const { return text.c_str(); }
    const std::string& str() const { return text; }
    bool isEmpty() const { return text.empty(); }

private:
    std::string text;
};

class KADROCORE_EXPORT Exception : public std::exception
{
public:
    explicit Exception(String message);
    const char* what() const noexcept override;

private:
    String text;
};

// A host setting, read by name; empty when the host has not set it.
class KADROCORE_EXPORT Option
{
public:
    explicit Option(String name);
    String toString() const;

    // Host side.
    static void set(const String& name, const String& value);
    static void unset(const String& name);

private:
    String name;
};

class KADROCORE_EXPORT Value
{
public:
    Value() = default;
    explicit Value(String text) : text(std::move(text)) {}
    String toString() const { return text; }

private:
    String text;
};

class KADROCORE_EXPORT BaseContext
{
public:
    virtual ~BaseContext();
};

// Parameters that later evaluations on the owning property see.
class KADROCORE_EXPORT PropertyContext : public BaseContext
{
public:
    void setParameter(String text, String separator);

    const String& parameterText() const { return parameters; }
    const String& parameterSeparator() const { return separator; }

private:
    String parameters;
    String separator;
};

class Property;

// Evaluates one expression on a property; returns the result's text or throws Exception.
using ExpressionHandler = std::function<String(Property& self, const String& expression)>;

// A handle on host data: a place in the host's object hierarchy, optionally standing on one
// instance. Copies share the place; cursorCopy() gives one with a cursor of its own.
class KADROCORE_EXPORT Property
{
public:
    Property();
    Property(const Property& other);
    Property& operator=(const Property& other);
    ~Property();

    String hierarchyPath() const;
    bool positioned() const;
    std::int64_t instanceLoid() const;
    Property cursorCopy() const;
    PropertyContext& propertyContext();
    Property executeExpression(String expression);
    Value& value();

    // Host side.
    static Property bound(String hierarchyPath);
    void setHierarchyPath(String path);
    void setInstance(std::int64_t loid);
    void clearInstance();

    // Registers the handler for "Controller::nameAction", or for every expression of a controller
    // with "Controller::*". An exact registration wins over the controller's.
    static void registerHandler(const String& pattern, ExpressionHandler handler);
    static void clearHandlers();

private:
    struct Cursor;
    struct CursorWithContext;
    std::shared_ptr<Cursor> cursor;
    // Made on first use; a copy made before that shares it all the same.
    mutable std::shared_ptr<PropertyContext> context;
    Value result;

    void requireBound(const char* operation) const;
    const std::shared_ptr<PropertyContext>& sharedContext() const;
};

}  // namespace kadro
