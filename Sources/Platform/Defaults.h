// SPDX-License-Identifier: MIT
#pragma once

#include "TessellonCore/JSONValue.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

namespace tessellon::platform {

// The user defaults of the domain "sh.tessellon.app": one JSON object in
// $XDG_CONFIG_HOME/tessellon/settings.json, read and written through QSettings (its locking and
// atomic save). Values are bool, number, string, array or object. A value of the wrong type reads
// as the caller's fallback and leaves a warning in the log. Main thread only. A change is seen in
// this process at once, through every Defaults of the same file, and written to the file by a
// worker: a burst of changes is one write of the latest state, and sync() and the destructor wait
// for what is still unwritten. Another process sees what this one wrote once that write is done
// and it calls sync() itself.
class Defaults : public QObject {
    Q_OBJECT

public:
    static constexpr const char* domain = "sh.tessellon.app";

    explicit Defaults(QObject* parent = nullptr);
    explicit Defaults(const QString& filePath, QObject* parent = nullptr);
    ~Defaults() override;

    // $XDG_CONFIG_HOME/tessellon/settings.json, with ~/.config when the variable is unset.
    static QString standardFilePath();
    QString filePath() const;

    // Waits for pending changes to be written and reads what other processes wrote meanwhile.
    void sync();

    bool contains(const QString& key) const;
    // The stored value as it is; an invalid QVariant when absent.
    QVariant value(const QString& key) const;

    std::optional<bool> boolValue(const QString& key) const;
    bool boolValue(const QString& key, bool fallback) const;
    std::optional<double> number(const QString& key) const;
    double number(const QString& key, double fallback) const;
    std::optional<QString> string(const QString& key) const;
    QString string(const QString& key, const QString& fallback) const;
    // An array of strings; absent when the value is missing or any element is not a string.
    std::optional<QStringList> stringList(const QString& key) const;
    // An object whose members are all booleans.
    std::optional<QMap<QString, bool>> boolMap(const QString& key) const;
    // Any stored value as JSON; absent when the key is missing.
    std::optional<core::JSONValue> json(const QString& key) const;

    void setBool(const QString& key, bool value);
    void setNumber(const QString& key, double value);
    void setString(const QString& key, const QString& value);
    void setStringList(const QString& key, const QStringList& value);
    void setBoolMap(const QString& key, const QMap<QString, bool>& value);
    void setJSON(const QString& key, const core::JSONValue& value);
    void remove(const QString& key);

    static QVariant toVariant(const core::JSONValue& value);
    static core::JSONValue fromVariant(const QVariant& value);

signals:
    // Emitted after a value of this process was stored or removed.
    void changed(const QString& key);

private:
    struct Writer;
    struct Shared;

    static std::shared_ptr<Shared> sharedFor(const QString& filePath);
    void store(const QString& key, std::optional<QVariant> value);
    void finishWriting();
    void reload();

    QString m_path;
    std::shared_ptr<Shared> m_shared;
};

} // namespace tessellon::platform
