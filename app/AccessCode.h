#pragma once
// The access code that unlocks the window in run-script mode. The user's settings keep it as
// a salted PBKDF2-SHA256 hash, never as text; while none is stored the built-in code stands.
#include <QByteArray>
#include <QString>
#include <memory>

class QSettings;

namespace padex::app {

inline const QString kDefaultAccessCode = QStringLiteral("417293");
inline constexpr int kAccessCodeIterations = 100000;  // about a quarter second per check
// A stored count above this is treated as damage: a check must not hang the window.
inline constexpr int kMaxAccessCodeIterations = 1000000;

struct AccessCodeRecord {
    QByteArray salt;  // 16 bytes
    QByteArray hash;  // 32 bytes
    int iterations = kAccessCodeIterations;
};

AccessCodeRecord HashAccessCode(const QString& code, const QByteArray& salt, int iterations);
// PBKDF2 with HMAC-SHA256 (RFC 8018): length bytes of key.
QByteArray Pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations,
                        int length);
// A fresh random salt from the system's generator.
AccessCodeRecord NewAccessCodeRecord(const QString& code, int iterations = kAccessCodeIterations);

// "pbkdf2-sha256:<iterations>:<salt base64>:<hash base64>", the setting's text.
QString FormatAccessCodeRecord(const AccessCodeRecord& record);
// False for a text that is not such a record with a count in 1..kMaxAccessCodeIterations.
bool ParseAccessCodeRecord(const QString& text, AccessCodeRecord& record);

// Equal byte strings, taking the same time wherever they first differ.
bool ConstantTimeEquals(const QByteArray& a, const QByteArray& b);

// Blanks and control characters (everything up to U+0020) removed from both ends.
QString TrimBlanks(const QString& text);

// The setting "AccessCode" in the given settings.
class AccessCodeSetting {
public:
    explicit AccessCodeSetting(QSettings& settings) : settings_(settings) {}

    // Whether the typed code, exactly and case-sensitively, is the access code. The built-in
    // code is no secret, so it is compared as text; a stored hash is recomputed for the typed
    // code. A damaged setting, or a settings file that cannot be read, matches nothing.
    bool matches(const QString& typed) const;
    bool stored() const;
    // Stores the hash of a new code and keeps the settings file to its owner.
    bool store(const QString& code, int iterations = kAccessCodeIterations);

private:
    QSettings& settings_;
};

// The user's own settings (QSettings' user scope); a file path gives an INI file there
// instead, for tests.
std::unique_ptr<QSettings> OpenUserSettings(const QString& file = {});

// Makes path (and its folder) exist as a file only its owner may read or write, tightening
// one that is there already. False when that cannot be done.
bool MakeOwnerOnlyFile(const QString& path);

}  // namespace padex::app
