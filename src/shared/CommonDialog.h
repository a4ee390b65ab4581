#pragma once
// The common dialog control (Cd1, CommonDialog1): members keep their values between
// uses; the modal part is a DialogBackend, Qt's own file dialog or a test's.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

namespace kes {

struct DialogRequest {
    enum class Kind { Open, Save } kind = Kind::Open;
    QString title;    // "" for the toolkit's default title
    QString filter;   // "description|pattern"
    QString fileName; // initial name offered
    bool multiSelect = false;
    QString folder; // where it opens: the last folder chosen, "" before any choice
};

struct DialogAnswer {
    bool accepted = false;
    QStringList files; // absolute paths, all in one folder
};

class DialogBackend {
  public:
    virtual ~DialogBackend() = default;
    virtual DialogAnswer run(const DialogRequest& request) = 0;

    // Shared by every dialog of the program: each opens where the last choice was made.
    const QString& lastFolder() const { return m_lastFolder; }
    void setLastFolder(const QString& folder) { m_lastFolder = folder; }

  private:
    QString m_lastFolder;
};

// The program's own open dialog (it lists every name, GBK ones too) and Qt's own
// (non-native) save dialog, so both look the same on every desktop.
class QtDialogBackend final : public DialogBackend {
  public:
    DialogAnswer run(const DialogRequest& request) override;
};

constexpr std::int32_t OFN_ALLOWMULTISELECT = 0x200;

class CommonDialog {
  public:
    explicit CommonDialog(std::shared_ptr<DialogBackend> backend);

    bool CancelError = false;
    std::int16_t MaxFileSize = 260; // name capacity; kept, not enforced
    std::int32_t Flags = 0;
    QString DialogTitle;
    QString Filter;
    QString FileName;
    // The folder of the files chosen last, without a trailing "/"; "" before any choice.
    const QString& Folder() const { return m_folder; }

    // Show the modal dialog. A confirmed dialog sets FileName (one file: its full
    // path; several: folder, then NUL and a bare name for each) and Folder; the next
    // dialog of any window opens in that folder. A cancel leaves FileName as it was and
    // fails with FailCode::Cancelled when CancelError is set. Returns whether confirmed.
    bool ShowOpen();
    bool ShowSave();
    bool wasCancelled() const { return m_cancelled; }

  private:
    bool show(DialogRequest::Kind kind);
    std::shared_ptr<DialogBackend> m_backend;
    bool m_cancelled = false;
    QString m_folder;
};

// "desc|pattern|desc|pattern" to Qt's name filters ("desc (pattern)").
QStringList qtNameFilters(const QString& filter);

} // namespace kes
