#include "ui/Velmora.h"

#include "layout/Failures.h"
#include "layout/FieldAccess.h"
#include "layout/FieldWords.h"
#include "layout/FileReads.h"
#include "layout/KindChoice.h"
#include "layout/NameLists.h"
#include "layout/QuickActions.h"
#include "layout/ValueRules.h"
#include "ui/AboutNEStenRocknesNESticle.h"
#include "ui/CharacterPage.h"
#include "ui/CharacterPageLayout.h"
#include "ui/OpenFileWatch.h"
#include "ui/VMMagic.h"
#include "ui/toolkit/ChoiceDialog.h"
#include "ui/toolkit/Desktop.h"
#include "ui/toolkit/FailureReport.h"
#include "ui/toolkit/FlatControls.h"
#include "ui/toolkit/GradientCaption.h"
#include "ui/toolkit/MessageBox.h"
#include "ui/toolkit/NativePath.h"
#include "ui/toolkit/Pictures.h"
#include "ui/toolkit/SideWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QShortcut>
#include <QStringListModel>
#include <QTabWidget>
#include <QTimer>
#include <QValidator>
#include <algorithm>
#include <map>

namespace {

struct ButtonLayout {
    TFlatButton* TfrmVelmora::*member;
    const char* name;
    std::optional<QuickActionId> action; // a quick action's button bears the action's caption
    const char* caption;
    int top;
    bool enabled;
    bool visible;
};

using Q = QuickActionId;

// The button column, in keyboard order.
constexpr ButtonLayout ButtonColumn[] = {
    {&TfrmVelmora::cmdSave, "cmdSave", {}, "Save", 24, false, true},
    {&TfrmVelmora::cmdLoad, "cmdLoad", {}, "Load", 48, true, true},
    {&TfrmVelmora::cmdClose, "cmdClose", {}, "Close", 72, true, true},
    {&TfrmVelmora::cmdMaxJobsList, "cmdMaxJobsList", Q::MaxJobsList, nullptr, 176, false, true},
    {&TfrmVelmora::cmdMaxCapacity, "cmdMaxCapacity", Q::MaxCapacity, nullptr, 200, false, true},
    // Edit Magic opens a window that is not tied to any save state, so it is never shown.
    {&TfrmVelmora::cmdEditMagic, "cmdEditMagic", {}, "Edit Magic", 224, false, false},
    {&TfrmVelmora::cmdMaxMoney, "cmdMaxMoney", Q::MaxMoney, nullptr, 152, false, true},
    {&TfrmVelmora::cmdAbout, "cmdAbout", {}, "About", 96, true, true},
};

QString CaptionOf(const ButtonLayout& layout) {
    if (layout.action) {
        const std::string_view caption = QuickActionOf(*layout.action).caption;
        return QString::fromLatin1(caption.data(), qsizetype(caption.size()));
    }
    return QString::fromLatin1(layout.caption);
}

// One model of a name list, shared by every box that offers it: twenty item boxes of 256 entries
// each would otherwise hold twenty copies.
QStringListModel* NameListModel(std::span<const std::string_view> names, QObject* parent) {
    QStringList entries;
    for (const std::string_view name : names) {
        entries << QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
    }
    return new QStringListModel(entries, parent);
}

// The path of the file the user named, as the system spells it.
std::string LocalPath(const QString& fileName) {
    const NativePath native = ResolveNativePath(fileName);
    if (native.ambiguous) {
        throw EFOpenError(native.path.toStdString(),
                          "several files of its folder have names that read as this one");
    }
    return native.path.toStdString();
}

// Restores what the dialog held unless the load it started succeeds, so that a failed load
// leaves the file and kind of the pages preselected for the next one.
class DialogChoiceGuard {
public:
    explicit DialogChoiceGuard(TOpenDialog& dialog)
        : dialog_(dialog), fileName_(dialog.FileName), filterIndex_(dialog.FilterIndex) {}
    DialogChoiceGuard(const DialogChoiceGuard&) = delete;
    DialogChoiceGuard& operator=(const DialogChoiceGuard&) = delete;
    ~DialogChoiceGuard() {
        if (!kept_) {
            dialog_.FileName = fileName_;
            dialog_.FilterIndex = filterIndex_;
        }
    }
    void keep() { kept_ = true; }

private:
    TOpenDialog& dialog_;
    QString fileName_;
    int filterIndex_;
    bool kept_ = false;
};

// The open dialog lists the kinds' filters in the order of the kinds table; its 1-based filter
// index is the position of the kind's row.
std::optional<SaveStateKind> KindOfFilter(int filterIndex) {
    if (filterIndex < 1 || filterIndex > static_cast<int>(KindLayouts.size())) {
        return std::nullopt;
    }
    return KindLayouts[static_cast<std::size_t>(filterIndex - 1)].kind;
}

int FilterOfKind(SaveStateKind kind) {
    for (std::size_t i = 0; i < KindLayouts.size(); ++i) {
        if (KindLayouts[i].kind == kind) {
            return static_cast<int>(i) + 1;
        }
    }
    return 1;
}

} // namespace

TfrmVelmora::TfrmVelmora(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmVelmora"));
    setWindowTitle(QStringLiteral("Velmora Vazode"));
    setWindowIcon(EditorIcon());
    UseButtonFace(this);

    RxGradientCaption1 = new TRxGradientCaption(this);
    RxGradientCaption1->setStartColor(QColor(48, 144, 207));
    RxGradientCaption1->setGradientSteps(128);
    RxGradientCaption1->setFormCaption(windowTitle());
    QFont captionFont(QStringLiteral("Tahoma"));
    captionFont.setPixelSize(13);
    captionFont.setBold(true);
    RxGradientCaption1->setCaptionFont(captionFont);
    RxGradientCaption1->setCaptionColor(Qt::white);
    QWidget* client = RxGradientCaption1->Mount(ClientSize);

    for (int n = 1; n <= CharacterCount; ++n) {
        imgImages[static_cast<std::size_t>(n - 1)] = PartyMemberImage(n);
    }
    cdcLoadSTA.Title = QStringLiteral("Please select a save state");
    QStringList filter;
    for (const KindLayout& kind : KindLayouts) {
        filter << QString::fromLatin1(kind.filterName.data(), qsizetype(kind.filterName.size()))
               << QString::fromLatin1(kind.pattern.data(), qsizetype(kind.pattern.size()));
    }
    cdcLoadSTA.Filter = filter.join(QLatin1Char('|'));
    cdcLoadSTA.FilterIndex = 1;

    createPages(client);
    createButtonColumn(client);
    setTabOrders();
    connectHandlers();
    createShortcuts();
    watchOpenFile();

    setAcceptDrops(true);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
    FormCreate();
}

// Made when first shown rather than at start: most sessions never open them, and the About
// window's banner alone would load and decode a picture before the main window is painted.
TfrmVMMagic& TfrmVelmora::magicWindow() {
    if (magic_ == nullptr) {
        magic_ = new TfrmVMMagic(this);
    }
    return *magic_;
}

TfrmAboutNESticleNEStenRocknes& TfrmVelmora::aboutWindow() {
    if (about_ == nullptr) {
        about_ = new TfrmAboutNESticleNEStenRocknes(this);
    }
    return *about_;
}

void TfrmVelmora::FormCreate() {
    BuildCharTable();
}

void TfrmVelmora::BuildCharTable() {
    CharTable = GameGlyphs();
}

void TfrmVelmora::createPages(QWidget* client) {
    jobNames_ = NameListModel(JobNames, this);
    itemNames_ = NameListModel(ItemNames, this);
    tabCharacters = new QTabWidget(client);
    tabCharacters->setObjectName(QStringLiteral("tabCharacters"));
    tabCharacters->setGeometry(0, 0, 425, 425);
    HotTrackTabs(tabCharacters->tabBar());
    for (int page = 1; page <= CharacterCount; ++page) {
        createPage(page);
    }
    tabCharacters->setCurrentIndex(0);
    tabCharacters->setEnabled(false);
}

void TfrmVelmora::createPage(int page) {
    auto* sheet = new CharacterPage(page, {jobNames_, itemNames_, CharTable});
    tabCharacter[static_cast<std::size_t>(page - 1)] = sheet;
    pages_[static_cast<std::size_t>(page - 1)] = sheet;
    tabCharacters->addTab(sheet, QIcon(imgImages[static_cast<std::size_t>(page - 1)]),
                          QStringLiteral("Character ") + QString::number(page));
}

void TfrmVelmora::createButtonColumn(QWidget* client) {
    for (const ButtonLayout& layout : ButtonColumn) {
        auto* button = new TFlatButton(CaptionOf(layout), client);
        button->setObjectName(QString::fromLatin1(layout.name));
        button->setGeometry(432, layout.top, 105, 25);
        button->setEnabled(layout.enabled);
        button->setVisible(layout.visible);
        this->*layout.member = button;
    }
}

// The keyboard goes from the tab bar through the page in front and down the button column. The
// chain names the tab bar itself (the page control would stand for its last child) and leaves
// out what takes no focus (the row group), since Qt drops a link through such a widget.
void TfrmVelmora::setTabOrders() {
    QWidget* previous = tabCharacters->tabBar();
    const auto link = [this, &previous](QWidget* next) {
        if (next->focusPolicy() != Qt::NoFocus) {
            setTabOrder(previous, next);
            previous = next;
        }
    };
    for (int page = 1; page <= CharacterCount; ++page) {
        for (const QString& role : PageTabOrder(page)) {
            link(pages_[static_cast<std::size_t>(page - 1)]->control(role));
        }
    }
    for (const ButtonLayout& layout : ButtonColumn) {
        link(this->*layout.member);
    }
}

void TfrmVelmora::connectHandlers() {
    ConnectHandler(cmdLoad, &QPushButton::clicked, this, &TfrmVelmora::cmdLoadClick);
    ConnectHandler(cmdSave, &QPushButton::clicked, this, &TfrmVelmora::cmdSaveClick);
    ConnectHandler(cmdMaxMoney, &QPushButton::clicked, this, &TfrmVelmora::cmdMaxMoneyClick);
    ConnectHandler(cmdMaxJobsList, &QPushButton::clicked, this, &TfrmVelmora::cmdMaxJobsListClick);
    ConnectHandler(cmdMaxCapacity, &QPushButton::clicked, this, &TfrmVelmora::cmdMaxCapacityClick);
    constexpr void (TfrmVelmora::*restore[])() = {
        &TfrmVelmora::cmdRestoreStatus1Click, &TfrmVelmora::cmdRestoreStatus2Click,
        &TfrmVelmora::cmdRestoreStatus3Click, &TfrmVelmora::cmdRestoreStatus4Click};
    for (int page = 1; page <= CharacterCount; ++page) {
        ConnectHandler(pageControl<TFlatButton>(page, QStringLiteral("cmdRestoreStatus")),
                       &QPushButton::clicked, this, restore[page - 1]);
    }
    ConnectHandler(cmdClose, &QPushButton::clicked, this, &TfrmVelmora::cmdCloseClick);
    ConnectHandler(cmdAbout, &QPushButton::clicked, this, &TfrmVelmora::cmdAboutClick);
    ConnectHandler(cmdEditMagic, &QPushButton::clicked, this, &TfrmVelmora::cmdEditMagicClick);
}

// The keys of a desktop program, each named in its button's tooltip. Ctrl+Z in a box is the box's
// own undo.
void TfrmVelmora::createShortcuts() {
    struct Key {
        QKeySequence keys;
        void (TfrmVelmora::*handler)();
        TFlatButton* button;
    };
    const Key keys[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_O), &TfrmVelmora::cmdLoadClick, cmdLoad},
        {QKeySequence(Qt::CTRL | Qt::Key_S), &TfrmVelmora::cmdSaveClick, cmdSave},
        {QKeySequence(Qt::CTRL | Qt::Key_W), &TfrmVelmora::cmdCloseClick, cmdClose},
        {QKeySequence(Qt::CTRL | Qt::Key_Q), &TfrmVelmora::cmdCloseClick, nullptr},
        {QKeySequence(Qt::Key_F1), &TfrmVelmora::cmdAboutClick, cmdAbout},
    };
    for (const Key& key : keys) {
        auto* shortcut = new QShortcut(key.keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        ConnectHandler(shortcut, &QShortcut::activated, this, key.handler);
        if (key.button != nullptr) {
            key.button->setToolTip(key.button->text() + QStringLiteral(" (") +
                                   key.keys.toString(QKeySequence::NativeText) + QLatin1Char(')'));
        }
    }
    auto* restore = new QAction(QStringLiteral("Restore an earlier version…"), this);
    restore->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    restore->setShortcutContext(Qt::WindowShortcut);
    addAction(restore); // so that its key works with the menu closed
    restore->setObjectName(QStringLiteral("actRestoreEarlierVersion"));
    ConnectHandler(restore, &QAction::triggered, this, &TfrmVelmora::restoreEarlierVersion);
    QMenu* menu = RxGradientCaption1->systemMenu();
    menu->insertAction(menu->actions().value(0), restore);
}

// The backups of the open state, each with its time and what differs from the file now; the one
// chosen takes the file's place, the file as it is kept first.
void TfrmVelmora::restoreEarlierVersion() {
    if (!state_) {
        return;
    }
    const std::vector<Backup> backups = state_->backups();
    if (backups.empty()) {
        MessageBox::showMessage(
            this, QStringLiteral("No earlier version of %1 is kept").arg(currentName_));
        return;
    }
    // One damaged backup is listed as such, the others still offered; restore refuses it.
    QStringList entries;
    for (const Backup& backup : backups) {
        const QString time = QString::fromStdString(backup.time) + QStringLiteral(" UTC: ");
        try {
            const OpenSaveState then = state_->openBackup(backup);
            QStringList differs;
            for (const Change& change : ShownDifferences(*state_, then)) {
                differs << QString::fromStdString(
                    Placed(change.character, change.field, change.after));
            }
            entries << time + (differs.isEmpty() ? QStringLiteral("the same as the file now")
                                                 : differs.join(QStringLiteral(", ")));
        } catch (const EVelmoraError& damaged) {
            entries << time + QStringLiteral("damaged: ") + QString::fromUtf8(damaged.what());
        }
    }
    const std::optional<int> chosen = ChoiceDialog::choose(
        this, QStringLiteral("Restore an earlier version of %1:").arg(currentName_), entries);
    if (!chosen || !mayLeaveEdits()) {
        return;
    }
    try {
        state_->restore(backups[static_cast<std::size_t>(*chosen)]);
    } catch (const EWrittenOverError&) {
        showParty(*state_);
        throw;
    }
    showParty(*state_);
}

// --- The open file, changed by another program --------------------------------------------------

namespace {

constexpr int TitleMilliseconds = 4000;

} // namespace

void TfrmVelmora::watchOpenFile() {
    titleBack_ = new QTimer(this);
    titleBack_->setSingleShot(true);
    titleBack_->setInterval(TitleMilliseconds);
    connect(titleBack_, &QTimer::timeout, this,
            [this] { RxGradientCaption1->setFormCaption(windowTitle()); });
    OpenFileWatch::Answers answers{
        [this] {
            sayOnce(QStringLiteral("%1 was removed by another program; it can be saved again "
                                   "after the next Load")
                        .arg(currentName_));
        },
        // The core's words name the file and why; the window adds what the player can do.
        [this](const QString& why) {
            sayOnce(why + QStringLiteral("; it can be saved again after the next Load"));
        },
        [this] { said_.clear(); },
        [this](const std::string& name, Bytes now) { answerChange(name, std::move(now)); }};
    watch_ = new OpenFileWatch(
        this, [this]() -> const Bytes* { return state_ ? &state_->bytes() : nullptr; },
        std::move(answers));
}

// Unedited pages follow the file; edited ones are let go only when the player says so.
void TfrmVelmora::answerChange(const std::string& name, Bytes now) {
    if (!pagesEdited()) {
        reloadChangedFile();
        return;
    }
    const QMessageBox::StandardButton answer = MessageBox::ask(
        this,
        QStringLiteral("%1 was changed by another program. Discard your edits and load it "
                       "again? Ignore keeps your edits; they can be saved after the next Load.")
            .arg(currentName_),
        QMessageBox::Discard | QMessageBox::Ignore, QMessageBox::Ignore, QMessageBox::Ignore);
    if (!state_ || state_->name() != name) {
        return;
    }
    if (answer == QMessageBox::Discard) {
        reloadChangedFile(); // as the file is now, a change made while asked included
    } else {
        said_.clear();
        watch_->keepEditsOverTheNewest(std::move(now));
    }
}

void TfrmVelmora::sayOnce(const QString& text, bool failure) {
    if (text == said_) {
        return;
    }
    said_ = text;
    if (failure) {
        MessageBox::showError(this, text);
    } else {
        MessageBox::showMessage(this, text);
    }
}

// The same file and kind, the same page in front; the title says why for a few seconds. A file
// caught in the middle of a save is loaded once it is done; one that cannot be loaded is said
// once, the pages as they were.
void TfrmVelmora::reloadChangedFile() {
    const int page = tabCharacters->currentIndex();
    try {
        loadKind(state_->kind(), state_->name());
    } catch (const EFileBusyError&) {
        watch_->lookLater();
        return;
    } catch (const EFileChangedError&) {
        watch_->lookLater();
        return;
    } catch (const EVelmoraError& failure) {
        sayOnce(QString::fromUtf8(failure.what()), true);
        return;
    }
    tabCharacters->setCurrentIndex(page);
    RxGradientCaption1->setFormCaption(windowTitle() +
                                       QStringLiteral(" — reloaded: changed by another program"));
    titleBack_->start();
    emit reloadedAfterAnotherProgram();
}

void TfrmVelmora::cmdLoadClick() {
    if (!mayLeaveEdits()) {
        return;
    }
    DialogChoiceGuard choice(cdcLoadSTA);
    if (!cdcLoadSTA.Execute(this)) {
        return;
    }
    // The filter chosen is the kind; every kind is read by the one load of the field table.
    if (const auto kind = KindOfFilter(cdcLoadSTA.FilterIndex)) {
        loadNamed(*kind, cdcLoadSTA.FileName);
        choice.keep();
    }
}

void TfrmVelmora::OpenFile(const QString& fileName, const QString& kindName) {
    const std::string file = LocalPath(fileName);
    const std::string name = kindName.toStdString();
    const SaveStateKind kind =
        ChooseKind(file, kindName.isEmpty() ? std::nullopt : std::optional<std::string_view>(name),
                   "open it with Load and choose its filter");
    loadKind(kind, file);
    currentName_ = fileName;
    cdcLoadSTA.FileName = fileName;
    cdcLoadSTA.FilterIndex = FilterOfKind(kind);
}

namespace {

// The one local file a drag carries; none for several files, or for anything else.
std::optional<QString> DroppedFile(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls() || data->urls().size() != 1 ||
        !data->urls().front().isLocalFile()) {
        return std::nullopt;
    }
    return data->urls().front().toLocalFile();
}

} // namespace

void TfrmVelmora::dragEnterEvent(QDragEnterEvent* event) {
    if (DroppedFile(event->mimeData())) {
        event->acceptProposedAction();
    }
}

void TfrmVelmora::dropEvent(QDropEvent* event) {
    if (const auto file = DroppedFile(event->mimeData())) {
        event->acceptProposedAction();
        // After the drop is done, so that the program the file came from is not held up while
        // a failure report waits for its OK.
        QTimer::singleShot(0, this, [this, name = *file] {
            RunHandler([&] {
                if (mayLeaveEdits()) {
                    OpenFile(name);
                }
            });
        });
    }
}

// The pages now show this state: Save, the quick actions and the page control work on it.
void TfrmVelmora::makeCurrent(OpenSaveState state) {
    state_ = std::move(state);
    said_.clear();
    watch_->follow(state_->name());
    for (QWidget* control : std::initializer_list<QWidget*>{
             cmdSave, cmdMaxMoney, cmdMaxJobsList, cmdMaxCapacity, cmdEditMagic, tabCharacters}) {
        control->setEnabled(true);
    }
    if (const std::optional<std::string>& undone = state_->undone()) {
        MessageBox::showMessage(this, QString::fromStdString(*undone));
    }
}

void TfrmVelmora::cmdCloseClick() {
    close();
}

// However the window is closed: its Close button, its close box, the desktop's close (Alt+F4).
void TfrmVelmora::closeEvent(QCloseEvent* event) {
    bool mayClose = false;
    RunHandler([&] { mayClose = mayLeaveEdits(); });
    event->setAccepted(mayClose);
}

void TfrmVelmora::cmdAboutClick() {
    aboutWindow().exec();
}

void TfrmVelmora::cmdEditMagicClick() {
    magicWindow().exec();
}

void TfrmVelmora::LoadNESten(const QString& fileName) {
    loadNamed(SaveStateKind::NESten, fileName);
}

void TfrmVelmora::LoadNESticle(const QString& fileName) {
    loadNamed(SaveStateKind::NESticle, fileName);
}

void TfrmVelmora::LoadRocknes(const QString& fileName) {
    loadNamed(SaveStateKind::Rocknes, fileName);
}

void TfrmVelmora::loadKind(SaveStateKind kind, const std::string& file) {
    try {
        OpenSaveState opened = OpenSaveState::OpenFile(file, kind);
        showParty(opened);
        makeCurrent(std::move(opened));
    } catch (const EAnotherKindError& other) {
        throw EFormatError(other.statement + "; choose its filter");
    }
}

void TfrmVelmora::loadNamed(SaveStateKind kind, const QString& fileName) {
    loadKind(kind, LocalPath(fileName));
    currentName_ = fileName;
}

void TfrmVelmora::showParty(const OpenSaveState& state) {
    for (int n = 1; n <= CharacterCount; ++n) {
        CharacterPage* page = pages_[static_cast<std::size_t>(n - 1)];
        page->showCharacter(state);
        tabCharacters->setTabText(n - 1, page->characterName());
    }
}

// --- Save -----------------------------------------------------------------------------------

void TfrmVelmora::cmdSaveClick() {
    if (state_) {
        saveKind(state_->kind(), state_->name());
    }
}

void TfrmVelmora::SaveNESten(const QString& fileName) {
    saveKind(SaveStateKind::NESten, LocalPath(fileName));
}

void TfrmVelmora::SaveNESticle(const QString& fileName) {
    saveKind(SaveStateKind::NESticle, LocalPath(fileName));
}

void TfrmVelmora::SaveRocknes(const QString& fileName) {
    saveKind(SaveStateKind::Rocknes, LocalPath(fileName));
}

// Nothing is written until every value of the four pages is known to fit its field and the file
// to open for reading and writing and to hold every field, so a refused value never leaves a
// save state half written. What is read back afterwards must be what was written: a program that
// wrote the file meanwhile is reported, not hidden by the reload.
void TfrmVelmora::saveKind(SaveStateKind kind, const std::string& file) {
    OpenSaveState& state = loadedState(kind, file);
    const std::vector<ShownEdit> plan = planSave();
    const auto prepared = state.prepare(plan, RequiredSpan::CharacterBlocks);
    if (const auto* refusal = std::get_if<Refusal>(&prepared)) {
        refuse(plan, *refusal);
    }
    try {
        state.commit(std::get<PreparedChange>(prepared));
    } catch (const EWrittenOverError&) {
        showParty(state); // what the file holds now, not what was typed
        throw;
    }
    showParty(state);
}

// The state the pages show, when it is the file and kind asked for.
OpenSaveState& TfrmVelmora::loadedState(SaveStateKind kind, const std::string& file) {
    if (!state_ || state_->name() != file || state_->kind() != kind) {
        throw EFileChangedError::NotLoaded(file);
    }
    return *state_;
}

// Every value of the four pages as they show it.
std::vector<ShownEdit> TfrmVelmora::planSave() const {
    std::vector<ShownEdit> plan;
    for (const CharacterPage* page : pages_) {
        page->planSave(plan);
    }
    return plan;
}

// The first value that cannot be stored brings its page to the front with the field focused,
// before anything is written.
void TfrmVelmora::refuse(const std::vector<ShownEdit>& plan, const Refusal& refusal) {
    const ShownEdit& refused = plan[refusal.index];
    tabCharacters->setCurrentIndex(refused.character - 1);
    pages_[static_cast<std::size_t>(refused.character - 1)]->focusField(refused.field);
    throw EConvertError(Placed(refused.character, refused.field, refusal.why));
}

// --- Quick actions --------------------------------------------------------------------------

void TfrmVelmora::runQuickAction(const QuickAction& action) {
    if (!state_) {
        return;
    }
    state_->commit(state_->prepare({action.character, action.field, action.value, {}}));
    MessageBox::showMessage(
        this, QString::fromLatin1(action.message.data(), qsizetype(action.message.size())));
}

void TfrmVelmora::cmdMaxMoneyClick() {
    runQuickAction(QuickActionOf(QuickActionId::MaxMoney));
}

void TfrmVelmora::cmdMaxJobsListClick() {
    runQuickAction(QuickActionOf(QuickActionId::MaxJobsList));
}

void TfrmVelmora::cmdMaxCapacityClick() {
    runQuickAction(QuickActionOf(QuickActionId::MaxCapacity));
}

void TfrmVelmora::cmdRestoreStatus1Click() {
    runQuickAction(QuickActionOf(QuickActionId::RestoreStatus1));
}

void TfrmVelmora::cmdRestoreStatus2Click() {
    runQuickAction(QuickActionOf(QuickActionId::RestoreStatus2));
}

void TfrmVelmora::cmdRestoreStatus3Click() {
    runQuickAction(QuickActionOf(QuickActionId::RestoreStatus3));
}

void TfrmVelmora::cmdRestoreStatus4Click() {
    runQuickAction(QuickActionOf(QuickActionId::RestoreStatus4));
}

// --- Edits not saved -------------------------------------------------------------------------

bool TfrmVelmora::pagesEdited() const {
    if (!state_) {
        return false;
    }
    return std::any_of(pages_.begin(), pages_.end(),
                       [](const CharacterPage* page) { return page->edited(); });
}

// Before the pages are replaced or the window closes: true to go on. Pages that differ from the
// file as last read are saved or let go as the player answers; a save that fails goes no further.
bool TfrmVelmora::mayLeaveEdits() {
    if (!pagesEdited()) {
        return true;
    }
    const QMessageBox::StandardButton answer =
        MessageBox::ask(this, QString::fromLatin1(SaveChangesQuestion).arg(currentName_),
                        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                        QMessageBox::Save, QMessageBox::Cancel);
    if (answer == QMessageBox::Save) {
        bool saved = false;
        RunHandler([&] {
            cmdSaveClick();
            saved = true;
        });
        return saved;
    }
    return answer == QMessageBox::Discard;
}
