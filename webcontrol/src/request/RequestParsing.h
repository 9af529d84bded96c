// Parsing of script requests into controller, action and parameters, and the two renderings of the
// parameters that the host and the URL forms use. Pure functions: the control's members wrap them.
#pragma once

#include <QByteArray>
#include <QMap>

namespace framix::request {

// Ordered by ascending byte value of the names; one value per name.
using ParameterMap = QMap<QByteArray, QByteArray>;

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
