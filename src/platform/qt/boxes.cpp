#include <algorithm>
#include <limits>
#include <optional>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmapCache>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "base/progress.h"
#include "platform/platform.h"
#include "platform/qt/qt_internal.h"

namespace kelvaro::platform {

namespace {

// Hands the keyboard back to the window that had it before a modal box. A window manager
// usually does this by itself; without one (a bare X server) the focus would stay nowhere and
// the shortcuts would go dead until the user clicked a window.
class ActivationKeeper {
public:
    ActivationKeeper()
        : window_(QApplication::activeWindow() != nullptr ? QApplication::activeWindow()
                                                          : qt::mainWindowWidget()) {}
    ActivationKeeper(const ActivationKeeper&) = delete;
    ActivationKeeper& operator=(const ActivationKeeper&) = delete;
    ~ActivationKeeper() {
        if (window_ && window_->isVisible()) {
            window_->activateWindow();
        }
    }

private:
    QPointer<QWidget> window_;
};

// Every modal box runs through here, so that none forgets to hand the keyboard back.
int runModal(QDialog& dialog) {
    const ActivationKeeper keeper;
    return dialog.exec();
}

// Texts arrive with CR LF line breaks; Qt's labels want a bare line feed.
QString boxText(std::string_view text) {
    QString result = qt::fromUtf8(text);
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return result;
}

void showMessage(QMessageBox::Icon icon, std::string_view caption, std::string_view text) {
    if (qt::gui().app == nullptr) {
        return;
    }
    QMessageBox box(icon, qt::fromUtf8(caption), boxText(text), QMessageBox::Ok,
                    qt::mainWindowWidget());
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    runModal(box);
}

enum class FileDialogPurpose { Save, Open };

std::string runFileDialog(std::string_view title, const FileFilter& filter,
                          FileDialogPurpose purpose) {
    if (qt::gui().app == nullptr) {
        return {};
    }
    // The dialog starts in the working directory but never changes it.
    QFileDialog dialog(qt::mainWindowWidget(), qt::fromUtf8(title));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (purpose == FileDialogPurpose::Save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
    }
    dialog.setDefaultSuffix(QString());
    // Set here as well, so the dialog speaks German even where Qt's translations are missing.
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Suchen in:"));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Dateiname:"));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Dateityp:"));
    dialog.setLabelText(QFileDialog::Accept, purpose == FileDialogPurpose::Save
                                                 ? QStringLiteral("&Speichern")
                                                 : QStringLiteral("&Öffnen"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Abbrechen"));
    if (!filter.label.empty()) {
        const QString nameFilter = qt::fromUtf8(filter.label) + QStringLiteral(" (") +
                                   qt::fromUtf8(filter.pattern) + QStringLiteral(")");
        dialog.setNameFilter(nameFilter);
        dialog.selectNameFilter(nameFilter);
    } else {
        // No filter: every file is listed, under a German name.
        dialog.setNameFilter(QStringLiteral("Alle Dateien (*)"));
    }
    dialog.selectFile(QString());
    const int result = runModal(dialog);
    // Each dialog makes its icons anew, and what it painted of them stays in Qt's pixmap cache
    // under keys no later dialog asks for: some 20 KB held for every save or export until the
    // cache's 10 MB are full. The cache holds nothing the program needs again soon.
    QPixmapCache::clear();
    if (result != QDialog::Accepted) {
        return {};
    }
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.first().isEmpty()) {
        return {};
    }
    return QFile::encodeName(files.first()).toStdString();
}

// QDialog hands the first focus to its field as if the user had tabbed there, which selects
// the whole text; the box wants the caret after the preset instead, so that typing appends.
class PresetField : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void focusInEvent(QFocusEvent* event) override {
        QLineEdit::focusInEvent(event);
        if (firstFocus_) {
            firstFocus_ = false;
            deselect();
            setCursorPosition(static_cast<int>(text().size()));
        }
    }

private:
    bool firstFocus_ = true;
};

struct Progress {
    // A child of the main window, so it may already be gone with it.
    QPointer<QProgressDialog> dialog;
    std::int64_t maximum = 0;
    std::optional<ActivationKeeper> keeper;
    std::int64_t lastServed = 0;  // monotonicMillis() when the box was last served
};

// Moving the bar and serving the event loop cost far more than a step (one Frame loaded or
// made), and every pass through the loop wakes Qt's painting threads. The box is served at most
// this often, and at the last step: smooth to the eye, and "Abbrechen" still answered at once.
constexpr std::int64_t kServeEveryMs = 20;

Progress& progress() {
    static Progress instance;
    return instance;
}

}  // namespace

Answer askYesNoCancel(std::string_view caption, std::string_view text) {
    if (qt::gui().app == nullptr) {
        return Answer::Cancel;
    }
    QMessageBox box(QMessageBox::Question, qt::fromUtf8(caption), boxText(text),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                    qt::mainWindowWidget());
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    // The underlined letters answer the box: J or Alt+J, N or Alt+N (a message box takes a
    // button's letter without Alt too); Escape is the way to cancel.
    box.button(QMessageBox::Yes)->setText(QStringLiteral("&Ja"));
    box.button(QMessageBox::No)->setText(QStringLiteral("&Nein"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    box.setDefaultButton(QMessageBox::Yes);
    // Escape and the close box both answer with the escape button.
    box.setEscapeButton(QMessageBox::Cancel);
    switch (runModal(box)) {
        case QMessageBox::Yes:
            return Answer::Yes;
        case QMessageBox::No:
            return Answer::No;
        default:
            return Answer::Cancel;
    }
}

void showInfo(std::string_view caption, std::string_view text) {
    showMessage(QMessageBox::Information, caption, text);
}

void showError(std::string_view caption, std::string_view text) {
    showMessage(QMessageBox::Critical, caption, text);
}

std::string inputBox(std::string_view title, std::string_view prompt, std::string_view preset) {
    if (qt::gui().app == nullptr) {
        return {};
    }
    // Without a close box the only ways out are OK, Enter and Escape.
    QDialog dialog(qt::mainWindowWidget(),
                   Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    dialog.setWindowTitle(qt::fromUtf8(title));
    dialog.setWindowModality(Qt::ApplicationModal);
    auto* label = new QLabel(qt::fromUtf8(prompt), &dialog);
    auto* field = new PresetField(qt::fromUtf8(preset), &dialog);
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(ok);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(label);
    layout->addWidget(field);
    layout->addLayout(buttons);
    dialog.setMinimumWidth(260);
    dialog.adjustSize();
    dialog.setFixedSize(dialog.size());

    field->setFocus();
    if (QScreen* screen = QGuiApplication::primaryScreen(); screen != nullptr) {
        const QRect available = screen->availableGeometry();
        dialog.move(available.center() - QPoint(dialog.width() / 2, dialog.height() / 2));
    }
    if (runModal(dialog) != QDialog::Accepted) {
        return {};
    }
    return field->text().toUtf8().toStdString();
}

std::string saveFileDialog(std::string_view title, const FileFilter& filter) {
    return runFileDialog(title, filter, FileDialogPurpose::Save);
}

std::string openFileDialog(std::string_view title, const FileFilter& filter) {
    return runFileDialog(title, filter, FileDialogPurpose::Open);
}

void beginProgress(std::string_view title, std::string_view text, std::int64_t maximum) {
    if (qt::gui().app == nullptr) {
        return;
    }
    Progress& state = progress();
    state.maximum = std::max<std::int64_t>(maximum, 0);
    delete state.dialog.data();
    state.keeper.emplace();
    state.dialog =
        new QProgressDialog(boxText(text), QStringLiteral("Abbrechen"), 0,
                            progressUnits(state.maximum, state.maximum), qt::mainWindowWidget());
    state.dialog->setWindowTitle(qt::fromUtf8(title));
    state.dialog->setWindowModality(Qt::ApplicationModal);
    state.dialog->setMinimumDuration(0);
    // The caller ends the box; reaching the maximum must not reset a cancel request.
    state.dialog->setAutoReset(false);
    state.dialog->setAutoClose(false);
    state.dialog->setValue(0);
    state.dialog->show();
    QCoreApplication::processEvents();
    state.lastServed = monotonicMillis();
}

bool progressStep(std::int64_t done) {
    Progress& state = progress();
    if (!state.dialog) {
        return true;
    }
    const std::int64_t now = monotonicMillis();
    if (now - state.lastServed < kServeEveryMs && done < state.maximum) {
        return !state.dialog->wasCanceled();
    }
    state.lastServed = now;
    state.dialog->setValue(progressUnits(done, state.maximum));
    QCoreApplication::processEvents();
    return !state.dialog->wasCanceled();
}

void endProgress() {
    delete progress().dialog.data();
    progress().dialog = nullptr;
    progress().keeper.reset();
}

}  // namespace kelvaro::platform
