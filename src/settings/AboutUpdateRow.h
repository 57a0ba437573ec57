#pragma once
// The last row of the about card: "更新" and what the maker's service says of the installed
// version. Its state starts from the service's cached answer of this process (newer → `available`,
// else `latest`), or `checking` without one; each time the row comes into view in `checking` it
// asks the service (unforced: a cached answer comes at once), and the failure button asks again
// with force. An answer with a version shows `available` (newer than the installed one) or
// `latest`; none shows `failure`. The download button opens the maker's website; when the desktop
// opens nothing, the button says so (ContactLinkRow::kOpenFailed) in the message's place until a later
// click opens it or the state changes. The row writes no log line and shows no alert; the last answer to arrive wins. Texts follow the interface language
// in place, the state stays. Main thread.

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace velmor {

class SettingsPlainButton;
class SettingsProgressIndicator;

class AboutUpdateRow : public QWidget {
public:
    struct UpdateState {
        enum class Case { available, checking, latest, failure };
        Case kind = Case::checking;
        QString version; // `available` only
        bool operator==(const UpdateState&) const = default;
        static UpdateState available(QString version) { return {Case::available, std::move(version)}; }
    };

    explicit AboutUpdateRow(QWidget* parent = nullptr);

    static inline const QString kTitle = QStringLiteral("更新");
    static inline const QString kChecking = QStringLiteral("正在检查更新...");
    static inline const QString kLatest = QStringLiteral("已是最新版本");
    static inline const QString kAvailableFormat = QStringLiteral("检测到新版本 %@");
    static inline const QString kDownload = QStringLiteral("去下载");
    static inline const QString kRetry = QStringLiteral("检查更新，点击重试");
    static constexpr int kVerticalPadding = 12;

    // The installed version: "CFBundleShortVersionString", else "1.0".
    static QString currentVersion();
    // The first state of a row made now.
    static UpdateState initialState();
    // The state an answer gives.
    static UpdateState stateFor(const std::optional<QString>& version);
    // The state's name as the scenario runner prints it: `idle` (checking, nothing asked yet),
    // `checking`, `available`, `upToDate`, `failed`.
    QString stateName() const;

    // The row came into view: asks the service when the state is `checking`.
    void checkIfNeeded();
    // The failure button: `checking`, then a forced request.
    void retry();
    void applyCheckResult(const std::optional<QString>& version);
    const UpdateState& updateState() const { return state; }
    // The clickable control shown now: the download button (`available`), the retry button
    // (`failure`), else null.
    SettingsPlainButton* actionButton() const;
    // The text shown beside the button or alone (empty for `failure` and after a failed download).
    QString stateText() const;
    QLabel* titleLabel() const { return title; }

private:
    void setState(UpdateState next);
    void present(const UpdateState& shown);
    void relocalize();
    void followAppearance();

    void download();

    UpdateState state;
    bool asked = false;
    bool downloadFailed = false;
    QLabel* title;
    QWidget* checkingView;
    SettingsProgressIndicator* spinner;
    QLabel* checkingText;
    QLabel* message;
    SettingsPlainButton* downloadButton;
    SettingsPlainButton* retryButton;
};

} // namespace velmor
