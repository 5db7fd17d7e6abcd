#pragma once
// JSON text to Qt values (our own reader; see json_data_access.cpp): objects become QVariantMap, arrays QVariantList,
// integers qlonglong (exact over the whole 64-bit range, never through
// double), other numbers double, plus bool, QString and null.

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace bb::data {

class DataAccessErrorType {
public:
    enum Type { None = 0, SourceNotFound = 1, ConnectionFailure = 2, OperationFailure = 3 };
};

class DataAccessError {
public:
    DataAccessError() = default;
    DataAccessError(DataAccessErrorType::Type type, const QString& message) : m_type(type), m_message(message) {}
    DataAccessErrorType::Type errorType() const { return m_type; }
    QString errorMessage() const { return m_message; }

private:
    DataAccessErrorType::Type m_type = DataAccessErrorType::None;
    QString m_message;
};

class JsonDataAccess {
public:
    QVariant load(const QString& path);
    QVariant loadFromBuffer(const QByteArray& text);
    QVariant loadFromBuffer(const QString& text) { return loadFromBuffer(text.toUtf8()); }
    bool hasError() const { return m_error.errorType() != DataAccessErrorType::None; }
    DataAccessError error() const { return m_error; }

private:
    DataAccessError m_error;
};

}  // namespace bb::data
