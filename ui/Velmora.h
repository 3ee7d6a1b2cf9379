#pragma once

// The main window: four character pages, the button column, and the open dialog with which the
// user picks a save state and its kind.

#include "layout/FieldTable.h"
#include "layout/OpenSaveState.h"
#include "layout/ValueRules.h"
#include "ui/CharacterPage.h"
#include "ui/toolkit/OpenDialog.h"

#include <QHash>
#include <QPixmap>
#include <QWidget>
#include <array>
#include <optional>
#include <string>
#include <vector>

struct QuickAction;
class QStringListModel;
class QTabWidget;
class QTimer;
class OpenFileWatch;
class TFlatButton;
class TRxGradientCaption;
class TfrmVMMagic;
class TfrmAboutNESticleNEStenRocknes;

class TfrmVelmora : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize ClientSize{541, 427};

    explicit TfrmVelmora(QWidget* parent = nullptr);

    // The side windows the Edit Magic and About buttons show: each is made the first time it is
    // asked for, owned by this window, and the same one every time after.
    TfrmVMMagic& magicWindow();
    TfrmAboutNESticleNEStenRocknes& aboutWindow();

    // Event handlers.
    void FormCreate();
    void cmdLoadClick();
    void cmdSaveClick();
    void cmdCloseClick();
    void cmdAboutClick();
    void cmdEditMagicClick();
    void cmdMaxMoneyClick();
    void cmdMaxJobsListClick();
    void cmdMaxCapacityClick();
    void cmdRestoreStatus1Click();
    void cmdRestoreStatus2Click();
    void cmdRestoreStatus3Click();
    void cmdRestoreStatus4Click();
    // The system menu's "Restore an earlier version…" (Ctrl+R).
    void restoreEarlierVersion();

    // Opens a file named outside the open dialog (on the command line, or dropped on the
    // window): of the kind named (a short name such as "fceux"), else the kind its name's
    // pattern says. The dialog then preselects it for the next Load.
    void OpenFile(const QString& fileName, const QString& kindName = {});

    // Fill the four pages from a save state of the kind.
    void LoadNESten(const QString& fileName);
    void LoadNESticle(const QString& fileName);
    void LoadRocknes(const QString& fileName);

    // Write the four pages into a save state of the kind, then load it again. Every value of
    // every page is checked first; a bad one is refused before anything is written.
    void SaveNESten(const QString& fileName);
    void SaveNESticle(const QString& fileName);
    void SaveRocknes(const QString& fileName);

    // A control of a character page (1 to 4) by its name without the page number: "txtStr",
    // "cbHead", "optBack". Its object name is the full name ("txtStr3").
    template <typename Control> Control* pageControl(int page, const QString& role) const {
        return qobject_cast<Control*>(pages_[static_cast<std::size_t>(page - 1)]->control(role));
    }

    TOpenDialog cdcLoadSTA;
    std::array<QPixmap, CharacterCount> imgImages;

    QTabWidget* tabCharacters = nullptr;
    std::array<QWidget*, CharacterCount> tabCharacter{};
    TFlatButton* cmdSave = nullptr;
    TFlatButton* cmdLoad = nullptr;
    TFlatButton* cmdClose = nullptr;
    TFlatButton* cmdAbout = nullptr;
    TFlatButton* cmdMaxMoney = nullptr;
    TFlatButton* cmdMaxJobsList = nullptr;
    TFlatButton* cmdMaxCapacity = nullptr;
    TFlatButton* cmdEditMagic = nullptr;
    TRxGradientCaption* RxGradientCaption1 = nullptr;

signals:
    // The open file was loaded again after another program changed it.
    void reloadedAfterAnotherProgram();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildCharTable();
    void createPages(QWidget* client);
    void createPage(int page);
    void createButtonColumn(QWidget* client);
    void setTabOrders();
    void connectHandlers();
    void createShortcuts();
    void watchOpenFile();
    void answerChange(const std::string& name, Bytes now);
    void sayOnce(const QString& text, bool failure = false);
    void reloadChangedFile();
    void loadKind(SaveStateKind kind, const std::string& file);
    void loadNamed(SaveStateKind kind, const QString& fileName);
    void saveKind(SaveStateKind kind, const std::string& file);
    void showParty(const OpenSaveState& state);
    void makeCurrent(OpenSaveState state);
    OpenSaveState& loadedState(SaveStateKind kind, const std::string& file);
    std::vector<ShownEdit> planSave() const;
    bool pagesEdited() const;
    bool mayLeaveEdits();
    [[noreturn]] void refuse(const std::vector<ShownEdit>& plan, const Refusal& refusal);
    void runQuickAction(const QuickAction& action);

    // The save state the pages show: that of the last load that succeeded. Save and the quick
    // actions act on it alone, whatever the dialog was last given.
    std::optional<OpenSaveState> state_;
    OpenFileWatch* watch_ = nullptr; // another program's change to the open file
    QTimer* titleBack_ = nullptr;
    QString said_;        // what was last said of the file, so that it is said once
    QString currentName_; // the current file's name as the player gave it

    GlyphTable CharTable;
    std::array<CharacterPage*, CharacterCount> pages_{};
    QStringListModel* jobNames_ = nullptr;
    QStringListModel* itemNames_ = nullptr;
    TfrmVMMagic* magic_ = nullptr;
    TfrmAboutNESticleNEStenRocknes* about_ = nullptr;
};
