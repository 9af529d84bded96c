// Parsing of script requests into controller, action and parameters, and the two renderings of the
// parameters that the host and the URL forms use. Pure functions: the control's members wrap them.
#pragma once

#include <string>
#include <vector>

#include <QByteArray>
#include <QMap>

namespace framix::request {

// Ordered by ascending byte value of the names; one value per name.
using ParameterMap = QMap<QByteArray, QByteArray>;

// The parameters of one request in the order its URL and form line give them, before the map
// orders them: names and values are read in place in the request's texts, and only values with
// escapes (or bytes that UTF-8 does not allow) are written out. Kept from one request to the next,
// a list allocates nothing once it has seen a request as large. The texts it parsed must stay as
// they are while it is read.
class ParameterList
{
public:
    void clear();
    // As parseUrl and parseData below; parseData returns the form line's size.
    bool parseUrl(const QByteArray& url, QByteArray& controller, QByteArray& action);
    int parseData(const QByteArray& data);

    // The host parameter text (hostParameterText below) in text, which keeps its capacity.
    void writeHostText(std::string& text, const QByteArray& requestBody,
                       const QByteArray& suffix) const;
    QByteArray urlText(const QByteArray& requestBody) const;
    // Adds every field in order, a later one replacing an earlier one of the same name.
    void addTo(ParameterMap& parameters) const;

private:
    struct Field
    {
        const char* name;
        int nameSize;
        // Where the value's bytes are: in the request's text, or at decodedAt in decoded_.
        const char* value;
        int valueSize;
        int decodedAt;
    };

    void add(const char* name, int nameSize, const char* value, int valueSize);
    const char* valueOf(const Field& field) const;
    // Fills order_ with the fields the map would hold, in its order: names ascending, each with
    // the value written last for it.
    void orderByName() const;
    // Calls visit(name, nameSize, value, valueSize) for each field of order_.
    template <class Visit>
    void forEachByName(Visit visit) const;

    std::vector<Field> fields_;
    std::string decoded_;
    mutable std::vector<int> order_;
};

// Empties controller and action, then fills them and adds the URL's name/value pairs to parameters
// (which it does not empty). Returns false when controller or action stayed empty.
bool parseUrl(const QByteArray& url, QByteArray& controller, QByteArray& action,
              ParameterMap& parameters);

// Adds the fields of the data's form line to parameters and removes as many bytes as the form line
// has from the front of requestBody.
void parseData(const QByteArray& data, ParameterMap& parameters, QByteArray& requestBody);

QByteArray urldecode(const QByteArray& text);

// Whether a controller or action can stand in a host expression as a name: ASCII letters, digits,
// "_" and the bytes of non-ASCII characters. Anything else (":", ";", "(", " "...) would let the
// page's URL write its own expression.
bool isExpressionName(const QByteArray& text);

// "name,value,...," then "data," and the body when it is not empty, then the suffix as it is.
// Names, values and the body are written with each "," replaced by "&#44;".
QByteArray hostParameterText(const ParameterMap& parameters, const QByteArray& requestBody,
                             const QByteArray& suffix = QByteArray());
// "name/value/.../" then "data/" and the body when it is not empty, each "/" in them replaced by
// "&#47;".
QByteArray urlParameterText(const ParameterMap& parameters, const QByteArray& requestBody);

}  // namespace framix::request
