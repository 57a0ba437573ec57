#pragma once
// The about card's content: the website row (its host name), the e-mail row, the installed version
// ("2.1 (57)", not clickable) and the update row, with dotted lines between them, 4 pt in from
// both sides. The two addresses are made once per process. Row titles follow the interface
// language in place; the addresses and the version stay as they are. Main thread.

#include <QString>
#include <QWidget>

namespace velmor {

class AboutUpdateRow;
class ContactLinkRow;

class AboutInfoColumn : public QWidget {
public:
    explicit AboutInfoColumn(QWidget* parent = nullptr);

    static inline const QString kWebsiteTitle = QStringLiteral("官网");
    static inline const QString kEmailTitle = QStringLiteral("邮箱");
    static inline const QString kVersionTitle = QStringLiteral("版本");

    static const QString& websiteURL();
    static const QString& mailURL();
    // The installed version as shown: short version (else "1.0"), then the build (else "1") in
    // brackets.
    static QString versionText();

    ContactLinkRow* websiteRow() const { return website; }
    ContactLinkRow* emailRow() const { return email; }
    QWidget* versionRow() const { return version; }
    AboutUpdateRow* updateRow() const { return update; }

private:
    ContactLinkRow* website;
    ContactLinkRow* email;
    QWidget* version;
    AboutUpdateRow* update;
};

} // namespace velmor
