#include "platform/ui/qt/qt_backend.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSocketNotifier>
#include <QStringList>
#include <QStyle>
#include <QTextCursor>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>
#include <future>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/ui/qt/qt_inspect.h"
#include "platform/ui/qt/qt_translation.h"

namespace platform::ui::qt {
namespace {

// The faces that stand in for the original dialog font: a narrow sans face whose base units at
// 8 points equal the original's (6 x 13 pixels at 96 dpi), and a CJK face for the Chinese texts.
constexpr const char* kLatinFace = "DejaVu Sans Condensed";
constexpr const char* kCjkFace = "Noto Sans CJK TC";
constexpr std::u16string_view kShellDialogFont = u"MS Shell Dlg";
constexpr std::u16string_view kShellDialogFont2 = u"MS Shell Dlg 2";
constexpr const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr const char* kControlIdProperty = "controlId";
// The program's own text of a label, button or group box, which shows its translation.
constexpr const char* kSourceTextProperty = "sourceText";
// The text last set into a read-only multi-line box (a log), with "\n" line ends.
constexpr const char* kShownLogProperty = "shownLog";
// The program's text of a control's tooltip (the widget shows its translation).
constexpr const char* kToolTipSourceProperty = "sourceToolTip";
constexpr const char* kPngFormat = "PNG";
// Room left around a window on the screen for the window manager's frame and title bar.
constexpr int kFrameAllowance = 16;
constexpr int kTitleAllowance = 48;

QString ToQString(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

std::u16string FromQString(const QString& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                          static_cast<std::size_t>(text.size()));
}

QFont DialogFont(const DialogTemplate& dialogTemplate) {
    QStringList families;
    const std::u16string_view name = dialogTemplate.fontName;
    if (!name.empty() && name != kShellDialogFont && name != kShellDialogFont2) {
        families << ToQString(name);
    }
    families << QString::fromLatin1(kLatinFace) << QString::fromLatin1(kCjkFace);
    QFont font;
    font.setFamilies(families);
    font.setPointSize(dialogTemplate.fontPoints);
    return font;
}

struct BaseUnits {
    int x = 0;
    int y = 0;
};

BaseUnits MeasureBaseUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    return {BaseUnitX(metrics.horizontalAdvance(QString::fromLatin1(kAlphabet))), metrics.height()};
}

QMessageBox::Icon BoxIconOf(BoxIcon icon) {
    switch (icon) {
        case BoxIcon::None:
            return QMessageBox::NoIcon;
        case BoxIcon::Information:
            return QMessageBox::Information;
        case BoxIcon::Error:
            return QMessageBox::Critical;
        case BoxIcon::Warning:
            return QMessageBox::Warning;
        case BoxIcon::Question:
            return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// The style's picture of a box icon, for the boxes that are no QMessageBox.
std::optional<QStyle::StandardPixmap> StylePixmapOf(BoxIcon icon) {
    switch (icon) {
        case BoxIcon::None:
            return std::nullopt;
        case BoxIcon::Information:
            return QStyle::SP_MessageBoxInformation;
        case BoxIcon::Error:
            return QStyle::SP_MessageBoxCritical;
        case BoxIcon::Warning:
            return QStyle::SP_MessageBoxWarning;
        case BoxIcon::Question:
            return QStyle::SP_MessageBoxQuestion;
    }
    return std::nullopt;
}

QMessageBox::StandardButtons BoxButtonsOf(BoxButtons buttons) {
    switch (buttons) {
        case BoxButtons::Ok:
            return QMessageBox::Ok;
        case BoxButtons::OkCancel:
            return QMessageBox::Ok | QMessageBox::Cancel;
        case BoxButtons::YesNo:
            return QMessageBox::Yes | QMessageBox::No;
        case BoxButtons::YesNoCancel:
            return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

BoxResult BoxResultOf(int button, BoxButtons buttons) {
    switch (button) {
        case QMessageBox::Ok:
            return BoxResult::Ok;
        case QMessageBox::Yes:
            return BoxResult::Yes;
        case QMessageBox::No:
            return BoxResult::No;
        case QMessageBox::Cancel:
            return BoxResult::Cancel;
        default:
            // Closed without a button: what Esc would give.
            return buttons == BoxButtons::Ok ? BoxResult::Ok : BoxResult::Cancel;
    }
}

// The Qt form of a filter: "Description (pattern pattern)", the description translated. "*.*"
// means every file, also names without a dot, as on the original platform.
QStringList NameFilters(std::u16string_view filter, const Translator& translator) {
    QStringList result;
    for (const FileFilter& entry : ParseFileFilter(filter)) {
        QStringList patterns;
        for (const std::u16string& pattern : entry.patterns) {
            patterns << (pattern == u"*.*" ? QStringLiteral("*") : ToQString(pattern));
        }
        result << ToQString(translator.Translate(TextRole::FileDialog, entry.description)) +
                      QStringLiteral(" (") + patterns.join(u' ') + QStringLiteral(")");
    }
    return result;
}

// A read-only multi-line box is a log that the program sets whole, again and again: mostly the
// text it had, with lines dropped at the top and lines added at the end. Where the new text is
// that, only the dropped and the added lines change in the box (setting it whole would lay out
// every line again); true when done so. `old` is the text the box holds.
bool ShiftLog(QPlainTextEdit& box, const QString& old, const QString& lines) {
    if (old.isEmpty() || !old.endsWith(u'\n'))
        return false;
    // The first line of the old text from which on the old text begins the new one.
    qsizetype kept = 0;
    while (kept < old.size() && !lines.startsWith(QStringView(old).mid(kept)))
        kept = old.indexOf(u'\n', kept) + 1;  // the old text ends with a line end
    if (kept >= old.size())
        return false;  // nothing in common
    // Positions in the document are those of the plain text: a line end takes one.
    QTextCursor cursor(box.document());
    cursor.beginEditBlock();
    if (kept > 0) {
        cursor.setPosition(static_cast<int>(kept), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    const qsizetype added = lines.size() - (old.size() - kept);
    if (added > 0) {
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(lines.right(added));
    }
    cursor.endEditBlock();
    return true;
}

// The program's text of a label, button or group box (not its translation); nothing for other
// widgets.
std::optional<QString> SourceTextOf(const QWidget* widget) {
    const QVariant source = widget ? widget->property(kSourceTextProperty) : QVariant();
    if (!source.isValid())
        return std::nullopt;
    return source.toString();
}

QString GroupBoxStyle(const BaseUnits& base) {
    return QStringLiteral(
               "QGroupBox { border: 1px solid palette(mid); border-radius: 0px; margin-top: %1px; }"
               "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
               " left: %2px; padding: 0px 2px; }")
        .arg(base.y / 2)
        .arg(base.x);
}

class QtHost;

// The window. Esc and the close box come here as reject(), Enter as a key press.
class DialogWindow final : public QDialog {
  public:
    DialogWindow(QtHost& host, QWidget* parent) : QDialog(parent), host_(host) {}
    void reject() override;

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QtHost& host_;
};

class QtHost final : public DialogHost {
  public:
    QtHost(const DialogTemplate& dialogTemplate, DialogEvents& events, QWidget* parent,
           std::shared_ptr<const BoxHook> boxHook, std::shared_ptr<const FileDialogHook> fileHook,
           std::shared_ptr<const Translator> translator);
    ~QtHost() override;
    QtHost(const QtHost&) = delete;
    QtHost& operator=(const QtHost&) = delete;

    QDialog* Window() const { return window_.data(); }
    QWidget* WidgetAt(std::size_t index) const {
        return index < widgets_.size() ? widgets_[index] : nullptr;
    }
    void OnCancelRequest() {
        if (running_)
            events_.DispatchCommand(kIdCancel, Notification::Clicked);
    }
    bool OnEnter();
    // Esc is pressed while a box that takes text has the focus, and the window keeps it there.
    bool EscapeStaysInTextBox() const;

    int RunModal() override;
    void EndDialog(int result) override;
    bool IsRunning() const override { return running_; }
    std::u16string GetText(int id) const override;
    void SetText(int id, std::u16string_view text) override;
    void Enable(int id, bool enable) override;
    bool IsEnabled(int id) const override;
    void Show(int id, bool show) override;
    bool IsVisible(int id) const override;
    void SetFocus(int id) override;
    int FocusedItem() const override;
    void SelectText(int id, int start, int end) override;
    void ComboReset(int id) override;
    int ComboAdd(int id, std::u16string_view text) override;
    int ComboSelect(int id, int index) override;
    int ComboSelection(int id) const override;
    int ComboCount(int id) const override;
    std::u16string ComboItemText(int id, int index) const override;
    void ProgressSetRange(int id, int lower, int upper) override;
    void ProgressSetPosition(int id, int position) override;
    ProgressState Progress(int id) const override;
    void SetTimer(int id, Millis period) override;
    bool KillTimer(int id) override;
    void WatchDescriptor(int id, int fd) override;
    bool UnwatchDescriptor(int id) override;
    BoxResult ShowMessageBox(const BoxRequest& request) override;
    std::optional<std::u16string> ShowFileDialog(const FileDialogRequest& request) override;
    void SetIcon(std::span<const uint8_t> png) override;
    void SetToolTip(int id, std::u16string_view text) override;
    std::u16string ToolTip(int id) const override;

  private:
    // A control that its template hides gets no widget until it is first shown: a window that
    // never shows most of its controls (the plain main window) does not build them. Until then
    // its state lives here, as the program set it.
    struct Deferred {
        std::size_t index = 0;  // in the template
        std::u16string text;    // a combo box's edit field; CR LF line ends in a multi-line box
        bool enabled = true;
        std::vector<std::u16string> items;  // combo box lines
        int selection = -1;
        std::u16string toolTip;
    };

    // The text shown for one of the program's texts in this role: its translation, if any.
    QString Shown(TextRole role, std::u16string_view text) const;
    // Sizes the window for its controls: as large as they need, or, when that does not fit the
    // screen, as large as fits with the controls on a surface that scrolls.
    void PlaceSurface(QSize size);
    // Builds the widget of the control at this index of the template, placed and hidden.
    QWidget* BuildControl(std::size_t index);
    Deferred* DeferredOf(int id);
    const Deferred* DeferredOf(int id) const;
    // Builds the widget of a deferred control and gives it the state kept for it.
    void Materialize(int id);
    QWidget* MakeControl(const ControlSpec& spec);
    void PlaceControl(QWidget* widget, const ControlSpec& spec) const;
    QWidget* Widget(int id) const;
    // Moves the keyboard focus from the widget (or a child of it) onto the window itself, so
    // that disabling or hiding it does not hand the focus on to the next control.
    void ReleaseFocus(QWidget* widget);
    template <typename T>
    T* As(int id) const {
        return dynamic_cast<T*>(Widget(id));
    }
    void StopTimers();
    void StopWatches();
    void OnDescriptorActivated(int id, QSocketNotifier* notifier);
    BoxResult ShowMessageBoxHere(const BoxRequest& request);
    // A box with a scrolling view of its text (BoxRequest::scrolling), and "Save…" when offered.
    BoxResult ShowReportBox(const BoxRequest& request);

    const DialogTemplate& template_;
    DialogEvents& events_;
    std::shared_ptr<const BoxHook> boxHook_;          // shared with the backend; never null
    std::shared_ptr<const FileDialogHook> fileHook_;  // the same
    std::shared_ptr<const Translator> translator_;    // the same
    QPointer<DialogWindow> window_;
    // The parent of the controls: the window, or the surface that scrolls inside it.
    QWidget* surface_ = nullptr;
    BaseUnits base_;
    // Children of the window, in template order; nothing for a control not built (yet).
    std::vector<QWidget*> widgets_;
    std::unordered_map<int, Deferred> deferred_;
    // The widget of each control id (the first control of an id that the template repeats):
    // every operation on a control looks it up.
    std::unordered_map<int, QWidget*> widgetById_;
    std::map<int, ProgressState> progress_;
    std::map<int, std::unique_ptr<QTimer>> timers_;
    // Children of the window: a notifier whose handler is running is only disabled and
    // deleted later, when it is unwatched or replaced.
    std::map<int, QPointer<QSocketNotifier>> notifiers_;
    bool running_ = false;
    bool ended_ = false;
    bool inLoop_ = false;
    int result_ = kIdCancel;
};

void DialogWindow::reject() {
    host_.OnCancelRequest();
}

void DialogWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && host_.EscapeStaysInTextBox()) {
        event->accept();
        return;
    }
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && event->modifiers() == Qt::NoModifier) {
        host_.OnEnter();
        return;
    }
    QDialog::keyPressEvent(event);
}

QtHost::QtHost(const DialogTemplate& dialogTemplate, DialogEvents& events, QWidget* parent,
               std::shared_ptr<const BoxHook> boxHook,
               std::shared_ptr<const FileDialogHook> fileHook,
               std::shared_ptr<const Translator> translator)
    : template_(dialogTemplate),
      events_(events),
      boxHook_(std::move(boxHook)),
      fileHook_(std::move(fileHook)),
      translator_(std::move(translator)),
      window_(new DialogWindow(*this, parent)) {
    Qt::WindowFlags flags =
        Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (dialogTemplate.minimizeBox)
        flags |= Qt::WindowMinimizeButtonHint;
    window_->setWindowFlags(flags);
    window_->setWindowTitle(Shown(TextRole::Window, dialogTemplate.caption));
    const QFont font = DialogFont(dialogTemplate);
    window_->setFont(font);
    base_ = MeasureBaseUnits(font);
    PlaceSurface(QSize(DialogUnitsToPixelsX(dialogTemplate.width, base_.x),
                       DialogUnitsToPixelsY(dialogTemplate.height, base_.y)));
    widgets_.assign(dialogTemplate.controls.size(), nullptr);
    for (std::size_t index = 0; index < dialogTemplate.controls.size(); ++index) {
        const ControlSpec& spec = dialogTemplate.controls[index];
        if (spec.kind == ControlKind::ProgressBar)
            progress_.try_emplace(spec.id, ProgressState{});
        const bool addressed = spec.id != kNoControlId && !widgetById_.contains(spec.id) &&
                               !deferred_.contains(spec.id);
        if (!spec.visible) {
            // Nothing can show a hidden control without an id, or a later one of a repeated id.
            if (addressed) {
                Deferred state;
                state.index = index;
                state.text =
                    spec.kind == ControlKind::RichEdit ? WithCrLfLineEnds(spec.text) : spec.text;
                deferred_.emplace(spec.id, std::move(state));
            }
            continue;
        }
        QWidget* widget = BuildControl(index);
        widget->setHidden(false);
        if (addressed)
            widgetById_.emplace(spec.id, widget);
    }
}

void QtHost::PlaceSurface(QSize size) {
    surface_ = window_.data();
    const QScreen* screen =
        window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
    // What the title bar and the frame take around the window.
    const QSize decoration(kFrameAllowance, kTitleAllowance);
    const QSize room = screen ? screen->availableSize() - decoration : size;
    if (size.width() <= room.width() && size.height() <= room.height()) {
        window_->setFixedSize(size);
        return;
    }
    // A window larger than the screen (a large scale factor, a small screen): its controls lie on
    // a surface of the template's size that scrolls inside a window that fits, so that every
    // control stays reachable.
    auto* scroll = new QScrollArea(window_);
    scroll->setObjectName(QStringLiteral("windowScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Not a control: the keyboard focus goes to the controls, as in a window that fits.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* surface = new QWidget;
    surface->setObjectName(QStringLiteral("windowSurface"));
    surface->setFixedSize(size);
    scroll->setWidget(surface);
    surface_ = surface;
    const QSize shown = size.boundedTo(room);
    window_->setFixedSize(shown);
    scroll->setGeometry(0, 0, shown.width(), shown.height());
}

QWidget* QtHost::BuildControl(std::size_t index) {
    const ControlSpec& spec = template_.controls[index];
    QWidget* widget = MakeControl(spec);
    widget->setObjectName(QStringLiteral("control_%1").arg(index));
    widget->setProperty(kControlIdProperty, spec.id);
    PlaceControl(widget, spec);
    widget->setHidden(true);
    widgets_[index] = widget;
    // In the stacking and tab order of the template, also when built late (group boxes stay
    // beneath everything, PlaceControl).
    for (std::size_t next = index + 1; spec.kind != ControlKind::GroupBox && next < widgets_.size();
         ++next) {
        if (widgets_[next] != nullptr) {
            widget->stackUnder(widgets_[next]);
            break;
        }
    }
    for (std::size_t previous = index; previous-- > 0;) {
        if (widgets_[previous] != nullptr) {
            QWidget::setTabOrder(widgets_[previous], widget);
            break;
        }
    }
    return widget;
}

QtHost::Deferred* QtHost::DeferredOf(int id) {
    const auto found = deferred_.find(id);
    return found != deferred_.end() ? &found->second : nullptr;
}

const QtHost::Deferred* QtHost::DeferredOf(int id) const {
    const auto found = deferred_.find(id);
    return found != deferred_.end() ? &found->second : nullptr;
}

void QtHost::Materialize(int id) {
    const auto found = deferred_.find(id);
    if (found == deferred_.end())
        return;
    const Deferred state = std::move(found->second);
    deferred_.erase(found);
    const ControlSpec& spec = template_.controls[state.index];
    widgetById_.emplace(id, BuildControl(state.index));
    if (spec.kind == ControlKind::ComboBox) {
        for (const std::u16string& item : state.items) ComboAdd(id, item);
        ComboSelect(id, state.selection);
        if (GetText(id) != state.text)
            SetText(id, state.text);
    } else {
        SetText(id, state.text);
    }
    if (spec.kind == ControlKind::ProgressBar) {
        const ProgressState progress = progress_[id];
        ProgressSetRange(id, progress.lower, progress.upper);
        ProgressSetPosition(id, progress.position);
    }
    Widget(id)->setEnabled(state.enabled);
    if (!state.toolTip.empty())
        SetToolTip(id, state.toolTip);
}

void QtHost::SetToolTip(int id, std::u16string_view text) {
    if (Deferred* deferred = DeferredOf(id)) {
        deferred->toolTip = std::u16string(text);
        return;
    }
    QWidget* widget = Widget(id);
    if (!widget)
        return;
    widget->setProperty(kToolTipSourceProperty, ToQString(text));
    widget->setToolTip(text.empty() ? QString() : Shown(TextRole::Window, text));
}

std::u16string QtHost::ToolTip(int id) const {
    if (const Deferred* deferred = DeferredOf(id))
        return deferred->toolTip;
    const QWidget* widget = Widget(id);
    if (!widget)
        return {};
    return FromQString(widget->property(kToolTipSourceProperty).toString());
}

QtHost::~QtHost() {
    StopTimers();
    StopWatches();
    delete window_.data();
}

QString QtHost::Shown(TextRole role, std::u16string_view text) const {
    return ToQString(translator_->Translate(role, text));
}

QWidget* QtHost::MakeControl(const ControlSpec& spec) {
    const QString text = ToQString(spec.text);
    const QString shown = Shown(TextRole::Window, spec.text);
    const int id = spec.id;
    switch (spec.kind) {
        case ControlKind::PushButton: {
            auto* button = new QPushButton(shown, surface_);
            button->setProperty(kSourceTextProperty, text);
            button->setAutoDefault(false);
            QObject::connect(button, &QPushButton::clicked, window_, [this, id] {
                if (running_ && id != kNoControlId) {
                    events_.DispatchCommand(id, Notification::Clicked);
                }
            });
            return button;
        }
        case ControlKind::StaticText: {
            auto* label = new QLabel(surface_);
            label->setTextFormat(Qt::PlainText);
            label->setText(shown);
            label->setProperty(kSourceTextProperty, text);
            // Static texts wrap at word boundaries inside their box and are clipped by it.
            label->setWordWrap(true);
            const Qt::Alignment horizontal =
                (spec.style & kStyleRightAlign) ? Qt::AlignRight : Qt::AlignLeft;
            label->setAlignment(horizontal | Qt::AlignTop);
            return label;
        }
        case ControlKind::EditBox: {
            auto* edit = new QLineEdit(text, surface_);
            edit->setFrame((spec.style & kStyleBorder) != 0);
            edit->setReadOnly((spec.style & kStyleReadOnly) != 0);
            return edit;
        }
        case ControlKind::ComboBox: {
            auto* combo = new QComboBox(surface_);
            combo->setEditable(true);
            combo->setInsertPolicy(QComboBox::NoInsert);
            combo->setEditText(text);
            QObject::connect(combo, &QComboBox::activated, window_, [this, id](int) {
                if (running_ && id != kNoControlId) {
                    events_.DispatchCommand(id, Notification::SelectionChange);
                }
            });
            return combo;
        }
        case ControlKind::GroupBox: {
            auto* group = new QGroupBox(shown, surface_);
            group->setProperty(kSourceTextProperty, text);
            // A frame drawn beneath its neighbours; it takes no input of its own. Its line runs
            // through the middle of the title, which starts a little in from the left edge.
            group->setAttribute(Qt::WA_TransparentForMouseEvents);
            group->setFocusPolicy(Qt::NoFocus);
            group->setStyleSheet(GroupBoxStyle(base_));
            return group;
        }
        case ControlKind::ProgressBar: {
            auto* bar = new QProgressBar(surface_);
            bar->setTextVisible(false);
            bar->setRange(0, ProgressState{}.upper);
            bar->setValue(0);
            return bar;
        }
        case ControlKind::RichEdit: {
            // Holds report dumps of thousands of values: a fixed-width font keeps their columns,
            // whole lines keep eight values to a line, and both scroll bars appear as needed.
            auto* box = new QPlainTextEdit(surface_);
            box->setTabChangesFocus(true);
            box->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
            box->setLineWrapMode(QPlainTextEdit::NoWrap);
            box->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
            box->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
            box->setReadOnly((spec.style & kStyleReadOnly) != 0);
            // A log changes by edits at its ends (ShiftLog): no undo history to grow.
            if (box->isReadOnly())
                box->document()->setUndoRedoEnabled(false);
            box->setPlainText(text);
            return box;
        }
    }
    return new QWidget(surface_);
}

void QtHost::PlaceControl(QWidget* widget, const ControlSpec& spec) const {
    const int x = DialogUnitsToPixelsX(spec.x, base_.x);
    const int y = DialogUnitsToPixelsY(spec.y, base_.y);
    const int width = DialogUnitsToPixelsX(spec.width, base_.x);
    int height = DialogUnitsToPixelsY(spec.height, base_.y);
    if (auto* combo = dynamic_cast<QComboBox*>(widget)) {
        // The template's height includes the dropped-down list; the field keeps its own.
        const int fieldHeight = std::min(combo->sizeHint().height(), height);
        const int lineHeight = std::max(1, combo->fontMetrics().height());
        combo->setMaxVisibleItems(std::max(1, (height - fieldHeight) / lineHeight));
        height = fieldHeight;
    }
    widget->setGeometry(x, y, width, height);
    if (dynamic_cast<QGroupBox*>(widget))
        widget->lower();
}

QWidget* QtHost::Widget(int id) const {
    const auto found = widgetById_.find(id);
    return found != widgetById_.end() ? found->second : nullptr;
}

bool QtHost::OnEnter() {
    if (!running_)
        return false;
    if (auto* focused = dynamic_cast<QPushButton*>(window_->focusWidget())) {
        if (focused->isEnabled() && focused->isVisible()) {
            focused->click();
            return true;
        }
    }
    for (std::size_t index = 0; index < widgets_.size(); ++index) {
        const ControlSpec& spec = template_.controls[index];
        if (spec.kind != ControlKind::PushButton || !(spec.style & kStyleDefaultButton))
            continue;
        QWidget* button = widgets_[index];
        if (button == nullptr || !button->isEnabled() || button->isHidden())
            continue;
        events_.DispatchCommand(spec.id, Notification::Clicked);
        return true;
    }
    return false;
}

bool QtHost::EscapeStaysInTextBox() const {
    if (template_.escapeInTextBoxesCloses)
        return false;
    for (QWidget* widget = window_->focusWidget(); widget != nullptr && widget != window_.data();
         widget = widget->parentWidget()) {
        const auto found = std::find(widgets_.begin(), widgets_.end(), widget);
        if (found == widgets_.end())
            continue;
        const ControlKind kind =
            template_.controls[static_cast<std::size_t>(found - widgets_.begin())].kind;
        return TakesText(kind);
    }
    return false;
}

int QtHost::RunModal() {
    running_ = true;
    ended_ = false;
    result_ = kIdCancel;
    const bool focusFirst = events_.DispatchInitDialog();
    if (!running_)
        return result_;  // ended while initialising
    // The window itself takes the keyboard: no control is focused when it opens.
    if (!focusFirst && !window_->focusWidget())
        window_->setFocus(Qt::OtherFocusReason);
    inLoop_ = true;
    window_->exec();
    inLoop_ = false;
    running_ = false;
    ended_ = true;
    StopTimers();
    StopWatches();
    return result_;
}

void QtHost::EndDialog(int result) {
    if (!running_)
        return;
    running_ = false;
    ended_ = true;
    result_ = result;
    StopTimers();
    StopWatches();
    if (inLoop_)
        window_->done(result);
}

std::u16string QtHost::GetText(int id) const {
    if (const Deferred* deferred = DeferredOf(id)) {
        const std::size_t selection = static_cast<std::size_t>(deferred->selection);
        if (deferred->selection >= 0 && deferred->text == deferred->items[selection])
            return deferred->items[selection];
        return deferred->text;
    }
    QWidget* widget = Widget(id);
    // Labels, buttons and group boxes give the program's own text, not the one they show.
    if (const std::optional<QString> source = SourceTextOf(widget))
        return FromQString(*source);
    if (auto* edit = dynamic_cast<QLineEdit*>(widget))
        return FromQString(edit->text());
    if (auto* combo = dynamic_cast<QComboBox*>(widget)) {
        const int index = combo->currentIndex();
        if (index >= 0 && combo->currentText() == combo->itemText(index))
            return ComboItemText(id, index);
        return FromQString(combo->currentText());
    }
    if (auto* box = dynamic_cast<QPlainTextEdit*>(widget)) {
        // A log holds the text last set: read back without going through its document.
        const QVariant shownLog = box->property(kShownLogProperty);
        return WithCrLfLineEnds(
            FromQString(shownLog.isValid() ? shownLog.toString() : box->toPlainText()));
    }
    return {};
}

void QtHost::SetText(int id, std::u16string_view text) {
    if (Deferred* deferred = DeferredOf(id)) {
        const bool multiLine = template_.controls[deferred->index].kind == ControlKind::RichEdit;
        deferred->text = multiLine ? WithCrLfLineEnds(text) : std::u16string(text);
        return;
    }
    QWidget* widget = Widget(id);
    const QString value = ToQString(text);
    if (widget && SourceTextOf(widget))
        widget->setProperty(kSourceTextProperty, value);
    if (auto* button = dynamic_cast<QPushButton*>(widget))
        button->setText(Shown(TextRole::Window, text));
    if (auto* label = dynamic_cast<QLabel*>(widget))
        label->setText(Shown(TextRole::Window, text));
    if (auto* edit = dynamic_cast<QLineEdit*>(widget))
        edit->setText(value);
    if (auto* combo = dynamic_cast<QComboBox*>(widget))
        combo->setEditText(value);
    if (auto* group = dynamic_cast<QGroupBox*>(widget))
        group->setTitle(Shown(TextRole::Window, text));
    if (auto* box = dynamic_cast<QPlainTextEdit*>(widget)) {
        QString lines = value;
        lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
        if (!box->isReadOnly()) {
            box->setPlainText(lines);
            return;
        }
        if (!ShiftLog(*box, box->property(kShownLogProperty).toString(), lines))
            box->setPlainText(lines);
        box->setProperty(kShownLogProperty, lines);
        // A read-only box is a log that grows at its end: show the newest lines.
        box->moveCursor(QTextCursor::End);
    }
}

void QtHost::ReleaseFocus(QWidget* widget) {
    QWidget* focused = window_->focusWidget();
    if (focused && (focused == widget || widget->isAncestorOf(focused)))
        window_->setFocus(Qt::OtherFocusReason);
}

void QtHost::Enable(int id, bool enable) {
    if (Deferred* deferred = DeferredOf(id)) {
        deferred->enabled = enable;
        return;
    }
    QWidget* widget = Widget(id);
    if (!widget)
        return;
    if (!enable)
        ReleaseFocus(widget);
    widget->setEnabled(enable);
}

bool QtHost::IsEnabled(int id) const {
    if (const Deferred* deferred = DeferredOf(id))
        return deferred->enabled;
    QWidget* widget = Widget(id);
    return widget && widget->isEnabledTo(window_);
}

void QtHost::Show(int id, bool show) {
    if (DeferredOf(id)) {
        if (!show)
            return;
        Materialize(id);
    }
    QWidget* widget = Widget(id);
    if (!widget)
        return;
    if (!show)
        ReleaseFocus(widget);
    widget->setHidden(!show);
}

bool QtHost::IsVisible(int id) const {
    QWidget* widget = Widget(id);
    return widget && !widget->isHidden();
}

void QtHost::SetFocus(int id) {
    if (QWidget* widget = Widget(id))
        widget->setFocus(Qt::OtherFocusReason);
}

int QtHost::FocusedItem() const {
    for (QWidget* focused = window_->focusWidget(); focused && focused != window_;
         focused = focused->parentWidget()) {
        const auto control = std::find(widgets_.begin(), widgets_.end(), focused);
        if (control != widgets_.end())
            return template_.controls[static_cast<std::size_t>(control - widgets_.begin())].id;
    }
    return kNoControlId;
}

void QtHost::SelectText(int id, int start, int end) {
    QLineEdit* edit = As<QLineEdit>(id);
    if (auto* combo = As<QComboBox>(id))
        edit = combo->lineEdit();
    if (edit) {
        const int length = static_cast<int>(edit->text().size());
        int first = std::clamp(start, 0, length);
        int last = end < 0 ? length : std::clamp(end, 0, length);
        if (first > last)
            std::swap(first, last);
        edit->setSelection(first, last - first);
        return;
    }
    if (auto* box = As<QPlainTextEdit>(id)) {
        QTextCursor cursor = box->textCursor();
        const int length = static_cast<int>(box->toPlainText().size());
        cursor.setPosition(std::clamp(start, 0, length));
        cursor.setPosition(end < 0 ? length : std::clamp(end, 0, length), QTextCursor::KeepAnchor);
        box->setTextCursor(cursor);
    }
}

void QtHost::ComboReset(int id) {
    if (Deferred* deferred = DeferredOf(id)) {
        if (template_.controls[deferred->index].kind != ControlKind::ComboBox)
            return;
        deferred->items.clear();
        deferred->selection = -1;
        deferred->text.clear();
        return;
    }
    if (auto* combo = As<QComboBox>(id)) {
        combo->clear();
        combo->clearEditText();
    }
}

int QtHost::ComboAdd(int id, std::u16string_view text) {
    if (Deferred* deferred = DeferredOf(id)) {
        if (template_.controls[deferred->index].kind != ControlKind::ComboBox)
            return -1;
        deferred->items.emplace_back(text);
        return static_cast<int>(deferred->items.size()) - 1;
    }
    auto* combo = As<QComboBox>(id);
    if (!combo)
        return -1;
    const bool hadSelection = combo->currentIndex() >= 0;
    const QString editText = combo->currentText();
    // The line shows its translation and keeps the program's own text as its data.
    combo->addItem(Shown(TextRole::List, text), ToQString(text));
    if (!hadSelection) {
        // Adding a line selects nothing and leaves the edit field alone.
        combo->setCurrentIndex(-1);
        combo->setEditText(editText);
    }
    return combo->count() - 1;
}

int QtHost::ComboSelect(int id, int index) {
    if (Deferred* deferred = DeferredOf(id)) {
        if (template_.controls[deferred->index].kind != ControlKind::ComboBox)
            return -1;
        if (index < 0 || index >= static_cast<int>(deferred->items.size())) {
            deferred->selection = -1;
            deferred->text.clear();
            return -1;
        }
        deferred->selection = index;
        deferred->text = deferred->items[static_cast<std::size_t>(index)];
        return index;
    }
    auto* combo = As<QComboBox>(id);
    if (!combo)
        return -1;
    if (index < 0 || index >= combo->count()) {
        combo->setCurrentIndex(-1);
        combo->clearEditText();
        return -1;
    }
    combo->setCurrentIndex(index);
    return index;
}

int QtHost::ComboSelection(int id) const {
    if (const Deferred* deferred = DeferredOf(id))
        return deferred->selection;
    auto* combo = As<QComboBox>(id);
    return combo ? combo->currentIndex() : -1;
}

int QtHost::ComboCount(int id) const {
    if (const Deferred* deferred = DeferredOf(id))
        return static_cast<int>(deferred->items.size());
    auto* combo = As<QComboBox>(id);
    return combo ? combo->count() : 0;
}

std::u16string QtHost::ComboItemText(int id, int index) const {
    if (const Deferred* deferred = DeferredOf(id)) {
        if (index < 0 || index >= static_cast<int>(deferred->items.size()))
            return {};
        return deferred->items[static_cast<std::size_t>(index)];
    }
    auto* combo = As<QComboBox>(id);
    if (!combo || index < 0 || index >= combo->count())
        return {};
    return FromQString(combo->itemData(index).toString());
}

void QtHost::ProgressSetRange(int id, int lower, int upper) {
    const auto kept = progress_.find(id);
    if (kept == progress_.end())
        return;
    ProgressState& state = kept->second;
    auto* bar = As<QProgressBar>(id);
    if (!bar) {
        if (DeferredOf(id))
            state.SetRange(lower, upper);
        return;
    }
    state.SetRange(lower, upper);
    bar->setRange(std::min(lower, upper), std::max(lower, upper));
    bar->setValue(state.position);
}

void QtHost::ProgressSetPosition(int id, int position) {
    const auto kept = progress_.find(id);
    if (kept == progress_.end())
        return;
    ProgressState& state = kept->second;
    auto* bar = As<QProgressBar>(id);
    if (!bar) {
        if (DeferredOf(id))
            state.SetPosition(position);
        return;
    }
    state.SetPosition(position);
    bar->setValue(state.position);
}

ProgressState QtHost::Progress(int id) const {
    const auto state = progress_.find(id);
    return state == progress_.end() ? ProgressState{} : state->second;
}

void QtHost::SetTimer(int id, Millis period) {
    if (ended_)
        return;
    std::unique_ptr<QTimer>& timer = timers_[id];
    if (!timer) {
        timer = std::make_unique<QTimer>();
        // Never before its period: a coarse timer may fire up to 5 % early, and the EEPROM runs
        // give the device one period per byte.
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer.get(), &QTimer::timeout, window_, [this, id] {
            if (running_)
                events_.DispatchTimer(id);
        });
    }
    timer->start(static_cast<int>(EffectiveTimerPeriod(period).count()));
}

bool QtHost::KillTimer(int id) {
    const auto timer = timers_.find(id);
    if (timer == timers_.end() || !timer->second->isActive())
        return false;
    timer->second->stop();
    return true;
}

void QtHost::StopTimers() {
    for (auto& [id, timer] : timers_) timer->stop();
}

void QtHost::WatchDescriptor(int id, int fd) {
    if (ended_ || fd < 0)
        return;
    UnwatchDescriptor(id);
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, window_);
    notifiers_[id] = notifier;
    QObject::connect(notifier, &QSocketNotifier::activated, window_,
                     [this, id, notifier] { OnDescriptorActivated(id, notifier); });
}

bool QtHost::UnwatchDescriptor(int id) {
    const auto found = notifiers_.find(id);
    if (found == notifiers_.end())
        return false;
    QPointer<QSocketNotifier> notifier = found->second;
    notifiers_.erase(found);
    if (!notifier)
        return false;
    notifier->setEnabled(false);
    notifier->deleteLater();
    return true;
}

void QtHost::StopWatches() {
    while (!notifiers_.empty()) UnwatchDescriptor(notifiers_.begin()->first);
}

void QtHost::OnDescriptorActivated(int id, QSocketNotifier* notifier) {
    if (!running_)
        return;
    // Disabled while the handler runs: a box that it shows runs a nested loop, in which a
    // descriptor that is still readable would otherwise wake the loop again and again.
    notifier->setEnabled(false);
    events_.DispatchReadable(id);
    const auto still = notifiers_.find(id);
    if (still != notifiers_.end() && still->second == notifier)
        notifier->setEnabled(true);
}

BoxResult QtHost::ShowMessageBox(const BoxRequest& request) {
    if (QThread::currentThread() == window_->thread())
        return ShowMessageBoxHere(request);
    // Boxes asked for by another thread are shown by the window's thread; the asking thread
    // waits for the answer. A window that goes away first answers as Esc would.
    auto answer = std::make_shared<std::promise<BoxResult>>();
    std::future<BoxResult> result = answer->get_future();
    QMetaObject::invokeMethod(
        window_, [this, request, answer] { answer->set_value(ShowMessageBoxHere(request)); },
        Qt::QueuedConnection);
    answer.reset();
    try {
        return result.get();
    } catch (const std::future_error&) {
        return BoxResultOf(QMessageBox::NoButton, request.buttons);
    }
}

BoxResult QtHost::ShowMessageBoxHere(const BoxRequest& request) {
    // A copy, so that a hook that replaces itself is not destroyed while it runs.
    if (const BoxHook hook = *boxHook_) {
        if (const std::optional<BoxResult> answer = hook(request))
            return *answer;
    }
    if (request.scrolling)
        return ShowReportBox(request);
    QMessageBox box(request.ownedByMainWindow ? window_.data() : nullptr);
    box.setWindowTitle(Shown(TextRole::MessageBox, request.caption));
    box.setTextFormat(Qt::PlainText);
    box.setText(Shown(TextRole::MessageBox, request.text));
    box.setIcon(BoxIconOf(request.icon));
    box.setStandardButtons(BoxButtonsOf(request.buttons));
    if (request.defaultNo && box.button(QMessageBox::No)) {
        box.setDefaultButton(QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
    }
    if (request.topMost)
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    return BoxResultOf(box.exec(), request.buttons);
}

BoxResult QtHost::ShowReportBox(const BoxRequest& request) {
    // Room for a report of any length: fixed-width lines that scroll both ways, sized to the
    // text up to most of the screen.
    constexpr int kColumns = 72;
    constexpr int kLines = 24;
    QDialog box(request.ownedByMainWindow ? window_.data() : nullptr);
    box.setWindowTitle(Shown(TextRole::MessageBox, request.caption));
    if (request.topMost)
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    auto* layout = new QVBoxLayout(&box);
    auto* row = new QHBoxLayout;
    if (const std::optional<QStyle::StandardPixmap> icon = StylePixmapOf(request.icon)) {
        constexpr int kIconSize = 32;
        auto* iconLabel = new QLabel(&box);
        iconLabel->setPixmap(box.style()->standardIcon(*icon).pixmap(kIconSize, kIconSize));
        iconLabel->setAlignment(Qt::AlignTop);
        row->addWidget(iconLabel);
    }
    auto* view = new QPlainTextEdit(&box);
    view->setObjectName(QStringLiteral("reportView"));
    view->setReadOnly(true);
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    view->setPlainText(Shown(TextRole::MessageBox, request.text));
    const QFontMetrics metrics(view->font());
    QSize size(metrics.horizontalAdvance(QLatin1Char('0')) * kColumns,
               metrics.lineSpacing() * kLines);
    if (const QScreen* screen = window_ ? window_->screen() : QGuiApplication::primaryScreen()) {
        const QSize room = screen->availableSize() * 3 / 4;
        size = size.boundedTo(room);
    }
    view->setMinimumSize(size / 2);
    view->resize(size);
    row->addWidget(view, 1);
    layout->addLayout(row, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &box);
    BoxResult result = BoxResult::Ok;
    if (request.offersSave) {
        QPushButton* save = buttons->addButton(Shown(TextRole::MessageBox, kSaveBoxButtonText),
                                               QDialogButtonBox::ActionRole);
        QObject::connect(save, &QPushButton::clicked, &box, [&box, &result] {
            result = BoxResult::Save;
            box.accept();
        });
    }
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    layout->addWidget(buttons);
    box.resize(box.sizeHint().expandedTo(size + QSize(metrics.height() * 4, metrics.height() * 5)));
    box.exec();
    return result;
}

std::optional<std::u16string> QtHost::ShowFileDialog(const FileDialogRequest& request) {
    if (const FileDialogHook hook = *fileHook_) {
        if (const std::optional<FileDialogAnswer> answer = hook(request))
            return *answer;
    }
    QFileDialog dialog(window_, Shown(TextRole::FileDialog, request.title));
    const bool open = request.kind == FileDialogKind::Open;
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.overwritePrompt);
    dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setDefaultSuffix(ToQString(request.defaultExtension));
    if (!request.folder.empty())
        dialog.setDirectory(ToQString(request.folder));
    const QStringList filters = NameFilters(request.filter, *translator_);
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty())
        return std::nullopt;
    return FromQString(files.front());
}

void QtHost::SetIcon(std::span<const uint8_t> png) {
    QPixmap pixmap;
    if (!pixmap.loadFromData(png.data(), static_cast<uint>(png.size()), kPngFormat))
        return;
    const QIcon icon(pixmap);
    window_->setWindowIcon(icon);
    if (QApplication::windowIcon().isNull())
        QApplication::setWindowIcon(icon);
}

}  // namespace

struct QtBackend::Impl {
    std::unique_ptr<QApplication> ownedApplication;
    std::shared_ptr<BoxHook> boxHook = std::make_shared<BoxHook>();
    std::shared_ptr<FileDialogHook> fileHook = std::make_shared<FileDialogHook>();
    std::shared_ptr<const Translator> translator =
        std::make_shared<const Translator>(Language::Source);
};

QtBackend::QtBackend(int& argc, char** argv) : impl_(std::make_unique<Impl>()) {
    if (!QApplication::instance()) {
        impl_->ownedApplication = std::make_unique<QApplication>(argc, argv);
    }
}

QtBackend::~QtBackend() = default;

std::optional<std::string> QtBackend::MissingDisplay() {
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    if (set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY"))
        return std::nullopt;
    return "no display to show the window on: neither DISPLAY nor WAYLAND_DISPLAY is set "
           "(to run without a display, set QT_QPA_PLATFORM=offscreen)";
}

std::unique_ptr<DialogHost> QtBackend::CreateHost(const DialogTemplate& dialogTemplate,
                                                  DialogEvents& events, DialogHost* owner) {
    QWidget* parent = owner ? WindowOf(*owner) : nullptr;
    return std::make_unique<QtHost>(dialogTemplate, events, parent, impl_->boxHook, impl_->fileHook,
                                    impl_->translator);
}

void QtBackend::SetLanguage(Language language) {
    impl_->translator = std::make_shared<const Translator>(language);
}

Language QtBackend::CurrentLanguage() const {
    return impl_->translator->language();
}

void QtBackend::SetBoxHook(BoxHook hook) {
    *impl_->boxHook = std::move(hook);
}

void QtBackend::SetFileDialogHook(FileDialogHook hook) {
    *impl_->fileHook = std::move(hook);
}

bool QtBackend::SaveWindowImage(DialogHost& host, const std::string& pngPath) {
    QDialog* window = WindowOf(host);
    if (!window)
        return false;
    return window->grab().save(QString::fromStdString(pngPath), kPngFormat);
}

DialogFontInfo QtBackend::FontInfo(const DialogTemplate& dialogTemplate) {
    const QFont font = DialogFont(dialogTemplate);
    const BaseUnits base = MeasureBaseUnits(font);
    return {FromQString(QFontInfo(font).family()), dialogTemplate.fontPoints, base.x, base.y};
}

QDialog* WindowOf(DialogHost& host) {
    auto* qtHost = dynamic_cast<QtHost*>(&host);
    return qtHost ? qtHost->Window() : nullptr;
}

QWidget* ControlWidget(DialogHost& host, std::size_t templateIndex) {
    auto* qtHost = dynamic_cast<QtHost*>(&host);
    return qtHost ? qtHost->WidgetAt(templateIndex) : nullptr;
}

}  // namespace platform::ui::qt
