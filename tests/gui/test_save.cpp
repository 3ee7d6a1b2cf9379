/*
 * Loads a save state into the editor, edits its pages, clicks Save and compares the entire file
 * with an expected image, so that a stray write anywhere counts as a failure. The tests build a
 * party image, let LoadedState write and load it, and apply each edit twice: to the page as a
 * player would, and to a copy of the image as the stored number. Messages are taken after a save
 * and before the next check, since an expected refusal and an unexpected one both arrive that way.
 * Later tests do the same with whole state files, including packed ones, which are compared by
 * their unpacked contents.
 */
#include "EditorFixture.h"
#include "fixtures/OtherProgram.h"
#include "savestate/FceuxState.h"
#include "savestate/MednafenState.h"
#include "savestate/RetroArchState.h"
#include "ui/CharacterPageLayout.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <ostream>
#include <unistd.h>

using namespace fixtures;

namespace {

std::string KindName(const ::testing::TestParamInfo<SaveStateKind>& test) {
    return std::string(LayoutOf(test.param).emulator);
}

// A party whose every stored value the pages can show and write back unchanged.
SaveStateImage PlainParty(SaveStateKind kind) {
    SaveStateImage image(kind);
    for (int n = 1; n <= 4; ++n) {
        // Even characters start with row 3 and odd ones with row 2.
        // EachPageLandsInItsOwnCharacterAndNowhereElse relies on this when it picks the opposite
        // row for each page.
        image.setName(n, "Ab" + std::to_string(n))
            .set(n, Field::Job, static_cast<std::uint32_t>(n))
            .set(n, Field::Row, n % 2 == 0 ? 3 : 2);
    }
    return image;
}

// Types key by key over the selected old text, so the edit's own key handling takes part as it
// does for a player; setText would go around it.
void TypeName(TFlatEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

} // namespace

class SaveEveryKind : public ::testing::TestWithParam<SaveStateKind> {};

// With no edit made, each value that is turned into text on load has to come back as the same byte
// on save, for example a level, which is shown one higher than it is stored.
TEST_P(SaveEveryKind, RightAfterLoadLeavesTheFileByteForByte) {
    LoadedState loaded(PlainParty(GetParam()));
    loaded.save();
    EXPECT_TRUE(TakeShown().isEmpty());
    EXPECT_TRUE(SameBytes(loaded.image.bytes(), loaded.file()));
}

// Nor does a byte the pages cannot show as stored: a row the game does not know (shown as the
// front row), a job beyond the list, a name of blanks and glyphs without a letter; nor the second
// of two items of one name ("GLITCH" stands at 87 and 165, "Soft" at 170 and 218).
TEST_P(SaveEveryKind, RightAfterLoadKeepsEvenTheBytesThePagesCannotShow) {
    SaveStateImage background(GetParam());
    // Writing back what the page shows would spoil these bytes: row 200 would become 2, the front
    // row, and item 165 would become 87 if it were looked up by its name.
    background.set(1, Field::Row, 0)
        .set(2, Field::Row, 3)
        .set(3, Field::Row, 200)
        .set(4, Field::Job, 40)
        .set(1, Field::RHand, 165)
        .set(2, Field::Misc, 218)
        .setNameBytes(4, {138, 205, 0, 127, 200, 1});
    LoadedState loaded(background);
    loaded.save();
    EXPECT_TRUE(TakeShown().isEmpty());
    EXPECT_TRUE(SameBytes(background.bytes(), loaded.file()));
}

// One new value in every field of every page; the whole file is then exactly the expected one.
TEST_P(SaveEveryKind, EachPageLandsInItsOwnCharacterAndNowhereElse) {
    LoadedState loaded(PlainParty(GetParam()));
    SaveStateImage expected = loaded.image;
    Editor& editor = loaded.editor;
    for (int n = 1; n <= 4; ++n) {
        const auto u = static_cast<std::uint32_t>(n);
        editor.edit(n, "txtName")->setText(QStringLiteral("Hero%1").arg(n));
        // QLineEdit clears its modified flag in setText, so the flag is set by hand to leave the
        // edit as typing would.
        editor.edit(n, "txtName")->setModified(true);
        expected.setName(n, "Hero" + std::to_string(n));
        // The list index is the stored job number. Page 1 picks 11 where the loaded party has 1,
        // so each page's job really changes.
        editor.box(n, "cbJobs")->setCurrentIndex(10 + n);
        expected.set(n, Field::Job, 10 + u);
        editor.edit(n, "txtLevel")->setText(QString::number(30 + n));
        // Level and skill are stored one below the number shown: page 1 types level 31 and expects
        // 30 in the file.
        expected.set(n, Field::Level, 29 + u);
        editor.edit(n, "txtSkill")->setText(QString::number(40 + n));
        expected.set(n, Field::Skill, 39 + u);
        // Each page starts 300 higher and each box adds 7, so a value that lands in a neighbouring
        // field or in another character shows up.
        std::uint32_t value = 300 * u;
        for (const PlainEdit& e : DecimalEdits) {
            value += 7;
            const bool hand = e.field == Field::RHandNum || e.field == Field::LHandNum;
            // The running number is fitted to the field: one digit for a hand count, below 256 for
            // a one-byte field, tripled for a wider one. The first box of page 1 has 307, which
            // gives 7, 51 or 921.
            const std::uint32_t v = hand                         ? value % 10
                                    : InfoOf(e.field).width == 1 ? value % 256
                                                                 : value * 3;
            editor.edit(n, e.role)->setText(QString::number(v));
            expected.set(n, e.field, v);
        }
        for (const PlainEdit& b : ItemBoxes) {
            // The position doubles as the item number expected in the file. Adding the field's own
            // number keeps the boxes of a page apart; page 4 starts at 200, so that number may be
            // at most 55 if the item is to fit into a byte.
            const int position = 50 * n + static_cast<int>(b.field);
            editor.box(n, b.role)->setCurrentIndex(position);
            expected.set(n, b.field, static_cast<std::uint32_t>(position));
        }
        for (const MagicEdit& m : MagicEdits) {
            // Levels lie two apart and the maximum is one above the current points: page 2, level
            // 3 gets 106 and 107, so no two magic boxes of a page share a value.
            const std::uint32_t v = 50 * u + 2 * static_cast<std::uint32_t>(m.level) + m.maximum;
            editor.edit(n, m.role)->setText(QString::number(v));
            expected.set(n, MagicPointsField(m.level, m.maximum), v);
        }
        const bool back = n % 2 != 0; // the opposite of the loaded rows
        editor.radio(n, back ? "optBack" : "optFront")->setChecked(true);
        expected.set(n, Field::Row, back ? 3 : 2);
    }
    loaded.save();
    // No message is expected. Each one that appears is reported with its text, so a refused field
    // is named in the test's output.
    for (const auto& box : TakeShown()) {
        ADD_FAILURE() << box.text.toStdString();
    }
    EXPECT_TRUE(SameBytes(expected.bytes(), loaded.file()));
}

TEST_P(SaveEveryKind, AfterSavingThePagesEqualAFreshLoad) {
    LoadedState loaded(PlainParty(GetParam()));
    // The three edits use spellings that differ from what a load shows: a name shorter than six
    // letters, a leading blank and a hexadecimal number.
    TypeName(loaded.editor.edit(3, "txtName"), "Zed");
    loaded.editor.edit(2, "txtStr")->setText(" 9");
    loaded.editor.edit(4, "txtEXP")->setText("$1F");
    loaded.save();
    ASSERT_TRUE(TakeShown().isEmpty());
    // A successful save ends with the pages reloaded, so the typed spelling gives way to the
    // stored value: $1F is shown as 31. Tab 2 belongs to character 3, and its name is filled up
    // with blanks to six letters.
    EXPECT_EQ(loaded.editor.text(2, "txtStr"), "9");
    EXPECT_EQ(loaded.editor.text(4, "txtEXP"), "31");
    EXPECT_EQ(loaded.editor.window().tabCharacters->tabText(2), "Zed   ");
    Editor fresh;
    fresh.load(loaded.path, GetParam());
    EXPECT_EQ(loaded.editor.pageSnapshot(), fresh.pageSnapshot());
}

INSTANTIATE_TEST_SUITE_P(Save, SaveEveryKind, ::testing::ValuesIn(AllKinds()), KindName);

// How a page's text becomes the stored value.
struct ConversionCase {
    const char* name;
    const char* role;
    const char* text;
    Field field;
    // The number as it stands in the file, which for level and skill is one less than the text:
    // "256" is stored as 255.
    std::uint32_t stored;
};

void PrintTo(const ConversionCase& c, std::ostream* out) {
    *out << c.name;
}

class SaveConverts : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(SaveConverts, TheShownTextIntoTheStoredValue) {
    const ConversionCase& c = GetParam();
    LoadedState loaded(PlainParty(SaveStateKind::NESticle));
    loaded.editor.edit(2, c.role)->setText(QString::fromLatin1(c.text));
    loaded.save();
    ASSERT_TRUE(TakeShown().isEmpty());
    SaveStateImage expected = loaded.image;
    // Character 2 has neighbours on both sides, so a value written too wide or for the wrong
    // character shows up in the comparison of the whole file.
    expected.set(2, c.field, c.stored);
    EXPECT_TRUE(SameBytes(expected.bytes(), loaded.file()));
}

// The largest values sit at the upper end of their ranges: 16777215 is the most three bytes hold,
// 65535 the most two bytes hold, and level 256 just fits a byte because it is stored as 255.
// Hexadecimal may begin with $, 0x or X, and its digits may be in either letter case.
INSTANTIATE_TEST_SUITE_P(
    Save, SaveConverts,
    ::testing::Values(ConversionCase{"leading_space", "txtStr", " 7", Field::Str, 7},
                      ConversionCase{"plus_sign", "txtAgi", "+7", Field::Agi, 7},
                      ConversionCase{"dollar_hex", "txtEXP", "$1F", Field::Exp, 31},
                      ConversionCase{"zero_x_hex", "txtCurHP", "0x1f", Field::CurHP, 31},
                      ConversionCase{"x_hex", "txtVit", "XfF", Field::Vit, 255},
                      ConversionCase{"level_1_stored_0", "txtLevel", "1", Field::Level, 0},
                      ConversionCase{"level_256_stored_255", "txtLevel", "256", Field::Level, 255},
                      ConversionCase{"skill_1_stored_0", "txtSkill", "1", Field::Skill, 0},
                      ConversionCase{"exp_largest", "txtEXP", "16777215", Field::Exp, 16777215},
                      ConversionCase{"hp_largest", "txtMaxHP", "65535", Field::MaxHP, 65535},
                      ConversionCase{"hand_count_9", "txtLHandNum", "9", Field::LHandNum, 9},
                      ConversionCase{"magic_0", "txtLV8MaxMP", "0", Field::Lv8MaxMP, 0}),
    [](const auto& test) { return std::string(test.param.name); });

// A value that cannot be stored: refused before anything is written, named, and shown.
struct RefusalCase {
    const char* name;
    // The character's page, 1 to 4, which must be the one in front once the save has been refused.
    int page;
    const char* role;
    const char* text;
    const char* message;
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.name;
}

class SaveRefuses : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(SaveRefuses, NamesTheFieldWritesNothingAndShowsIt) {
    const RefusalCase& c = GetParam();
    LoadedState loaded(PlainParty(SaveStateKind::Rocknes));
    Editor& editor = loaded.editor;
    // A good edit on an earlier page must not be written either.
    editor.edit(1, "txtInt")->setText("44");
    QWidget* control = editor.control(c.page, c.role);
    const QString text = QString::fromUtf8(c.text);
    // The roles in the table are either plain edits or combo boxes. Both get their text directly,
    // past any filter on typed keys, so that it is Save itself that has to refuse it.
    if (auto* edit = qobject_cast<TFlatEdit*>(control)) {
        edit->setText(text);
        edit->setModified(true);
    } else {
        qobject_cast<TFlatComboBox*>(control)->setEditText(text);
    }
    // The save starts from a page other than the one at fault: the last page for a fault on page
    // 1, otherwise the first. Ending on c.page then proves that the save turned to it.
    editor.window().tabCharacters->setCurrentIndex(c.page == 1 ? 3 : 0);
    loaded.save();
    const auto shown = TakeShown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].icon, QMessageBox::Critical);
    EXPECT_EQ(shown[0].text, QString::fromUtf8(c.message));
    // The whole file is compared, so the good Intelligence on page 1 is covered too: fields that
    // come before the refused one must not reach the file.
    EXPECT_TRUE(SameBytes(loaded.image.bytes(), loaded.file()));
    EXPECT_EQ(editor.window().tabCharacters->currentIndex(), c.page - 1);
    QWidget* focused = editor.window().focusWidget();
    // A combo box passes the focus on to its inner line edit, so the focused widget may be a child
    // of the control.
    EXPECT_TRUE(focused == control || control->isAncestorOf(focused));
    EXPECT_EQ(editor.text(1, "txtInt"), "44") << "no reload";
    // The refused text has to stay in the edit as it was typed, so that the player can mend it
    // there.
    if (auto* edit = qobject_cast<TFlatEdit*>(control)) {
        EXPECT_EQ(edit->text(), text);
    }
}

// Numbers outside their range must be refused and not cut to fit: 300 would become 44 in one byte,
// 65536 would become 0 in two, and level 0 less one would become 255, which reads as level 256. A
// blank after the digits is refused, although SaveConverts accepts one before them. Text that
// matches no entry of a list is answered with the nearest entries.
INSTANTIATE_TEST_SUITE_P(
    Save, SaveRefuses,
    ::testing::Values(
        RefusalCase{"empty_skill", 2, "txtSkill", "",
                    "Character 2, Skill: '' is not a valid integer value"},
        RefusalCase{"blank_after_digits", 1, "txtStr", "7 ",
                    "Character 1, Strength: '7 ' is not a valid integer value"},
        RefusalCase{"letters", 3, "txtLV5MaxMP", "x",
                    "Character 3, Lv. 5 maximum MP: 'x' is not a valid integer value"},
        RefusalCase{"str_300_is_not_skipped", 3, "txtStr", "300",
                    "Character 3, Strength: '300' is out of range (0 to 255)"},
        RefusalCase{"str_minus_1_is_not_wrapped", 4, "txtStr", "-1",
                    "Character 4, Strength: '-1' is out of range (0 to 255)"},
        RefusalCase{"hex_pattern_of_minus_1", 4, "txtSpi", "$FFFFFFFF",
                    "Character 4, Spirit: '$FFFFFFFF' is out of range (0 to 255)"},
        RefusalCase{"level_0_is_not_256", 1, "txtLevel", "0",
                    "Character 1, Level: '0' is out of range (1 to 256)"},
        RefusalCase{"level_257", 2, "txtLevel", "257",
                    "Character 2, Level: '257' is out of range (1 to 256)"},
        RefusalCase{"hp_65536", 2, "txtMaxHP", "65536",
                    "Character 2, maximum HP: '65536' is out of range (0 to 65535)"},
        RefusalCase{"exp_too_large", 4, "txtEXP", "16777216",
                    "Character 4, EXP: '16777216' is out of range (0 to 16777215)"},
        RefusalCase{"exp_negative", 1, "txtEXP", "-5",
                    "Character 1, EXP: '-5' is out of range (0 to 16777215)"},
        RefusalCase{"hand_count_256", 3, "txtRHandNum", "256",
                    "Character 3, RHand Number: '256' is out of range (0 to 255)"},
        RefusalCase{"magic_points_256", 4, "txtLV8MaxMP", "256",
                    "Character 4, Lv. 8 maximum MP: '256' is out of range (0 to 255)"},
        RefusalCase{"intelligence_300", 2, "txtInt", "300",
                    "Character 2, Intelligence: '300' is out of range (0 to 255)"},
        RefusalCase{"current_hp_70000", 3, "txtCurHP", "70000",
                    "Character 3, current HP: '70000' is out of range (0 to 65535)"},
        RefusalCase{"name_without_glyph", 2, "txtName", "Ab.cd",
                    "Character 2, Name: the character '.' cannot be stored in a name"},
        RefusalCase{"name_with_accent", 1, "txtName", "Ré",
                    "Character 1, Name: the character 'é' cannot be stored in a name"},
        RefusalCase{"name_too_long", 1, "txtName", "AilBCDE",
                    "Character 1, Name: 'AilBCDE' is longer than 6 letters"},
        RefusalCase{"job_not_in_list", 2, "cbJobs", "Wizard",
                    "Character 2, Job: 'Wizard' is not an entry of the list (did you mean Bard?)"},
        RefusalCase{"item_not_in_list", 4, "cbHead", "Hat",
                    "Character 4, Head: 'Hat' is not an entry of the list (did you mean Heal or "
                    "haste?)"},
        RefusalCase{"item_misspelt", 3, "cbMisc", "ribbn",
                    "Character 3, Misc: 'ribbn' is not an entry of the list (did you mean "
                    "Ribbon?)"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Save, ASecondSaveAfterTheTextIsMendedWritesEverything) {
    LoadedState loaded(PlainParty(SaveStateKind::NESten));
    loaded.editor.edit(1, "txtAgi")->setText("12");
    loaded.editor.edit(2, "txtSkill")->setText("");
    loaded.save();
    // One message, for the empty skill. The Agility on page 1 was not written either, but it is
    // still in its box, so the second save has both values to write.
    ASSERT_EQ(TakeShown().size(), 1);
    loaded.editor.edit(2, "txtSkill")->setText("5");
    loaded.save();
    EXPECT_TRUE(TakeShown().isEmpty());
    SaveStateImage expected = loaded.image;
    // Skill 5 is stored as 4, Agility as typed.
    expected.set(1, Field::Agi, 12).set(2, Field::Skill, 4);
    EXPECT_TRUE(SameBytes(expected.bytes(), loaded.file()));
}

// Bytes the page cannot show exactly stay exactly as stored while the name is not edited.
TEST(Save, AnUneditedNameKeepsItsStoredBytes) {
    SaveStateImage image = PlainParty(SaveStateKind::NESticle);
    image.setNameBytes(1, {138, 205, 139, 140, 141, 142})
        .setNameBytes(2, {0, 127, 138, 200, 1, 206});
    LoadedState loaded(image);
    // An edit on a third page makes sure that this save has something to write, so the odd name
    // bytes have to survive a real write.
    loaded.editor.edit(3, "txtStr")->setText("1");
    loaded.save();
    EXPECT_TRUE(TakeShown().isEmpty());
    image.set(3, Field::Str, 1);
    EXPECT_TRUE(SameBytes(image.bytes(), loaded.file()));
}

TEST(Save, TheNameEditRefusesCharactersWithoutAGlyph) {
    LoadedState loaded(PlainParty(SaveStateKind::NESticle));
    TFlatEdit* name = loaded.editor.edit(1, "txtName");
    TypeName(name, "Ro.y-");
    // The accented letter is sent as a key press that carries its own text, the way a keyboard
    // with such a key delivers it. It has to be dropped just as the dot and the hyphen were, which
    // leaves "Roy".
    QKeyEvent accent(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, QStringLiteral("é"));
    QApplication::sendEvent(name, &accent);
    EXPECT_EQ(name->text(), "Roy");
    loaded.save();
    EXPECT_TRUE(TakeShown().isEmpty());
    SaveStateImage expected = loaded.image;
    expected.setName(1, "Roy");
    EXPECT_TRUE(SameBytes(expected.bytes(), loaded.file()));
}

TEST(Save, AJobBeyondTheListIsKeptUnlessTheUserPicksOne) {
    SaveStateImage image = PlainParty(SaveStateKind::Rocknes);
    // The last job, Ninja, is entry 21, so 22 is the first number beyond the list and 200 lies far
    // outside it.
    image.set(1, Field::Job, 22).set(2, Field::Job, 200);
    LoadedState loaded(image);
    // An unknown job leaves the box without a selection. The save must not take that -1 for a
    // choice: character 1 keeps 22, while the text typed for character 2 replaces 200 with 21.
    ASSERT_EQ(loaded.editor.box(1, "cbJobs")->currentIndex(), -1);
    loaded.editor.box(2, "cbJobs")->setEditText("Ninja");
    loaded.save();
    EXPECT_TRUE(TakeShown().isEmpty());
    image.set(2, Field::Job, 21);
    EXPECT_TRUE(SameBytes(image.bytes(), loaded.file()));
}

// "GLITCH" stands at 87 and 165, "Soft" at 170 and 218.
// As in vazode and the page: letter case and a trailing blank do not count where that leaves one
// entry; a name that stands twice is its first.
TEST(Save, TypedTextThatEqualsAnEntrySelectsIt) {
    SaveStateImage image = PlainParty(SaveStateKind::NESten);
    // The hands start on the second entry of each doubled name. The head starts on item 0, so the
    // same text typed there has to be looked up in the list.
    image.set(1, Field::RHand, 165).set(1, Field::LHand, 218).set(1, Field::Head, 0);
    LoadedState loaded(image);
    Editor& editor = loaded.editor;
    editor.box(1, "cbRHand")->setEditText("GLITCH"); // matches the entry selected
    editor.box(1, "cbLHand")->setEditText("Soft");   // matches the entry selected
    editor.box(1, "cbHead")->setEditText("GLITCH");  // first of the two
    editor.box(1, "cbBody")->setEditText("Soft");    // first of the two
    editor.box(1, "cbMisc")->setEditText("ribbon");
    editor.box(2, "cbJobs")->setEditText("NINJA");
    editor.box(2, "cbMisc")->setEditText("Sight"); // item 254 is "Sight "
    editor.box(3, "cbBody")->setEditText("soft");
    loaded.save();
    EXPECT_TRUE(TakeShown().isEmpty());
    // The hands do not appear here: their typed text equals the entry already selected, so 165 and
    // 218 stay and do not fall back to 87 and 170. The lower-case "ribbon" finds item 113.
    image.set(1, Field::Head, 87).set(1, Field::Body, 170).set(1, Field::Misc, 113);
    image.set(2, Field::Job, 21).set(2, Field::Misc, 254).set(3, Field::Body, 170);
    EXPECT_TRUE(SameBytes(image.bytes(), loaded.file()));
}

// Taken from the drop-down, the other entry of a name that stands twice is an edit like any other.
TEST(Save, TheOtherEntryOfANameThatStandsTwiceIsSavedWhenChosen) {
    SaveStateImage image = PlainParty(SaveStateKind::NESten);
    image.set(1, Field::RHand, 165).set(1, Field::Body, 170);
    LoadedState loaded(image);
    // Both entries read "GLITCH", so the text of the box is the same before and after. Only the
    // selected index tells the save that 165 has to become 87.
    loaded.editor.box(1, "cbRHand")->setCurrentIndex(87);
    loaded.editor.box(1, "cbBody")->setCurrentIndex(218);
    loaded.save();
    EXPECT_TRUE(TakeShown().isEmpty());
    image.set(1, Field::RHand, 87).set(1, Field::Body, 218);
    EXPECT_TRUE(SameBytes(image.bytes(), loaded.file()));
}

TEST(SaveFailure, AFileHeldByTheEmulatorFailsAtTheFirstWriteWithNothingWritten) {
    LoadedState loaded(PlainParty(SaveStateKind::NESticle));
    loaded.editor.edit(1, "txtStr")->setText("99");
    {
        // The lock lasts until the closing brace and so for the whole save; waiting for it cannot
        // help, unlike with a lock held only for a moment.
        const EmulatorLock emulator(loaded.path);
        loaded.save();
    }
    const auto shown = TakeShown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].text, QString::fromStdString("Cannot open file " + loaded.path +
                                                    ": another program holds it; close it there "
                                                    "or try again"));
    EXPECT_TRUE(SameBytes(loaded.image.bytes(), loaded.file()));
    // The edit has to remain on the page after the failure, so the player can save again once the
    // file is free.
    EXPECT_EQ(loaded.editor.text(1, "txtStr"), "99") << "no reload";
}

// Root may write any file, so the click runs as an unprivileged user where the tests run as root.
TEST(SaveFailure, AReadOnlyFileFailsAtTheFirstWriteWithNothingWritten) {
    LoadedState loaded(PlainParty(SaveStateKind::Rocknes));
    // The folder is opened to everyone so that the unprivileged user can reach the file. What
    // refuses the save is then the mode of the file itself.
    std::filesystem::permissions(loaded.dir.path(), std::filesystem::perms::all);
    std::filesystem::permissions(loaded.path, std::filesystem::perms::owner_read |
                                                  std::filesystem::perms::group_read |
                                                  std::filesystem::perms::others_read);
    loaded.editor.edit(1, "txtStr")->setText("99");
    // The messages are taken and judged inside the callback, and its bool is the result the test
    // checks.
    EXPECT_TRUE(AsUnprivilegedUser([&loaded] {
        loaded.save();
        const auto shown = TakeShown();
        return shown.size() == 1 &&
               shown[0].text == QString::fromStdString("Cannot open file " + loaded.path +
                                                       ": permission denied");
    }));
    EXPECT_TRUE(SameBytes(loaded.image.bytes(), loaded.file()));
}

// The file was cut short after the load: the save refuses before its first byte.
TEST(SaveFailure, AFileShorterThanTheBlocksIsNotHalfWritten) {
    LoadedState loaded(PlainParty(SaveStateKind::NESticle));
    Bytes shorter = loaded.image.bytes();
    // Cut at the row of character 4, so everything at lower offsets is still there. A save that
    // noticed the end only on reaching it could already have changed some of those bytes.
    shorter.resize(static_cast<std::size_t>(FieldOffset(SaveStateKind::NESticle, Field::Row, 4)));
    WriteFileBytes(loaded.path, shorter);
    loaded.editor.edit(1, "txtStr")->setText("99");
    loaded.save();
    const auto shown = TakeShown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].text.contains("the file is shorter")) << shown[0].text.toStdString();
    EXPECT_TRUE(SameBytes(shorter, loaded.file()));
}

TEST(Save, AfterACancelledLoadSaveStillWritesTheFirstFileAsItsKind) {
    LoadedState loaded(PlainParty(SaveStateKind::Rocknes));
    // The other file is of a different kind and lies in the same folder. Its bytes are compared at
    // the end as well, so a save that went to it would be noticed.
    const SaveStateImage other(SaveStateKind::NESten);
    const std::string otherPath = other.writeTo(loaded.dir.file("other.ss0"));
    loaded.editor.cancelLoad();
    loaded.editor.edit(2, "txtVit")->setText("66");
    loaded.save();
    // The second save finds no new edit and must leave the file exactly as the first one did.
    loaded.save();
    EXPECT_TRUE(TakeShown().isEmpty());
    SaveStateImage expected = loaded.image;
    expected.set(2, Field::Vit, 66);
    EXPECT_TRUE(SameBytes(expected.bytes(), loaded.file()));
    EXPECT_TRUE(SameBytes(other.bytes(), ReadFileBytes(otherPath)));
}

// A row byte is written only when the player changes the row: a click on the row already shown
// keeps a byte the game does not know, a click on the other one stores that row.
TEST(Save, ARowIsWrittenOnlyWhenThePlayerChangesIt) {
    // One entry for each character. Stored 7 is shown as the front row, so a click on the front
    // row changes nothing and 7 stays. 255 is shown the same way, but a click on the back row
    // stores 3. From 3, the back row, a click on the front row stores 2.
    const struct {
        std::uint32_t stored;
        const char* clicked; // "" for none
        std::uint32_t saved;
    } rows[] = {{0, "", 0}, {7, "optFront", 7}, {255, "optBack", 3}, {3, "optFront", 2}};
    SaveStateImage image = PlainParty(SaveStateKind::NESticle);
    for (int n = 1; n <= 4; ++n) {
        image.set(n, Field::Row, rows[n - 1].stored);
    }
    LoadedState loaded(image);
    SaveStateImage expected = image;
    for (int n = 1; n <= 4; ++n) {
        if (*rows[n - 1].clicked != '\0') {
            // The character's page is brought to the front before its radio button is clicked; tab
            // 0 holds character 1.
            loaded.editor.window().tabCharacters->setCurrentIndex(n - 1);
            loaded.editor.click(loaded.editor.radio(n, rows[n - 1].clicked));
        }
        expected.set(n, Field::Row, rows[n - 1].saved);
    }
    loaded.save();
    EXPECT_TRUE(TakeShown().isEmpty());
    EXPECT_TRUE(SameBytes(expected.bytes(), loaded.file()));
}

namespace {

// A compressed state is packed anew by a save, and its stream need not come out as the
// emulator packed it: what it holds unpacked stays byte for byte.
Bytes FceuxBody(const Bytes& file) {
    return FceuxState::Parse(file, "state").body();
}

Bytes MednafenUnpacked(const Bytes& file) {
    return MednafenState::Parse(file, "state").state();
}

Bytes RetroArchUnwrapped(const Bytes& file) {
    return RetroArchState::Parse(file, "state").state();
}

struct ShippedState {
    const char* path; // under the samples or the test data folder
    SaveStateKind kind;
    // Takes the bytes of a whole file and returns the part that has to stay the same across a
    // save.
    Bytes (*unpacked)(const Bytes& file) = nullptr; // none: the whole file stays as it was
};

void PrintTo(const ShippedState& c, std::ostream* out) {
    *out << c.path;
}

// Three rows name a function that unpacks them, one each for FCEUX, Mednafen and RetroArch. The
// other states of these same kinds have none, so they must come back byte for byte, with
// everything around the party's data intact.
const ShippedState ShippedStates[] = {
    {VELMORA_SAMPLES_DIR "/party-nesten.ss0", SaveStateKind::NESten},
    {VELMORA_SAMPLES_DIR "/party-nesticle.st0", SaveStateKind::NESticle},
    {VELMORA_SAMPLES_DIR "/party-rocknes.rs0", SaveStateKind::Rocknes},
    {VELMORA_SAMPLES_DIR "/party-fceux.fc0", SaveStateKind::Fceux},
    {VELMORA_SAMPLES_DIR "/party-mednafen.mc0", SaveStateKind::Mednafen},
    {VELMORA_SAMPLES_DIR "/party-retroarch.state", SaveStateKind::RetroArch},
    {VELMORA_SAMPLES_DIR "/party-nestopia.nst", SaveStateKind::Nestopia},
    {VELMORA_TEST_DATA_DIR "/fceux-lua.fc0", SaveStateKind::Fceux},
    {VELMORA_TEST_DATA_DIR "/fceux-slot.fc2", SaveStateKind::Fceux, FceuxBody},
    {VELMORA_TEST_DATA_DIR "/mednafen-raw.mc0", SaveStateKind::Mednafen},
    {VELMORA_TEST_DATA_DIR "/mednafen-auto.mca", SaveStateKind::Mednafen, MednafenUnpacked},
    {VELMORA_TEST_DATA_DIR "/retroarch-plain.state", SaveStateKind::RetroArch},
    {VELMORA_TEST_DATA_DIR "/retroarch-rzip.state", SaveStateKind::RetroArch, RetroArchUnwrapped},
    {VELMORA_TEST_DATA_DIR "/nestopia-from-retroarch.nst", SaveStateKind::Nestopia},
    // What the FCEUmm core saved of each board, and EmulatorJS's Nestopia state with its footer.
    {VELMORA_TEST_DATA_DIR "/retroarch-fceumm-mmc3.state", SaveStateKind::RetroArch},
    {VELMORA_TEST_DATA_DIR "/retroarch-fceumm-mmc1-chr-rom.state", SaveStateKind::RetroArch},
    {VELMORA_TEST_DATA_DIR "/retroarch-fceumm-mmc1-chr-ram.state", SaveStateKind::RetroArch},
    {VELMORA_TEST_DATA_DIR "/emulatorjs-nestopia.state", SaveStateKind::RetroArch},
};

class SaveShippedState : public ::testing::TestWithParam<ShippedState> {};

} // namespace

TEST_P(SaveShippedState, RightAfterLoadChangesNoByte) {
    const std::filesystem::path shipped(GetParam().path);
    const Bytes original = ReadFileBytes(shipped.string());
    TempDir dir;
    // The test works on a copy that keeps the shipped file's name and extension; the shipped file
    // is only read.
    const std::string path = dir.file(shipped.filename().string());
    WriteFileBytes(path, original);
    Editor editor;
    editor.load(path, GetParam().kind);
    editor.click(editor.window().cmdSave);
    for (const auto& box : TakeShown()) {
        ADD_FAILURE() << box.text.toStdString();
    }
    const auto unpacked = GetParam().unpacked;
    if (unpacked != nullptr) {
        // Both sides are unpacked before they are compared, so the same contents packed
        // differently pass, while one changed byte inside them fails.
        EXPECT_TRUE(SameBytes(unpacked(original), unpacked(ReadFileBytes(path))));
    } else {
        EXPECT_TRUE(SameBytes(original, ReadFileBytes(path)));
    }
}

INSTANTIATE_TEST_SUITE_P(Save, SaveShippedState, ::testing::ValuesIn(ShippedStates),
                         [](const auto& test) {
                             // gtest accepts only letters, digits and underscores in a test name,
                             // so party-fceux.fc0 becomes party_fceux_fc0. File names in the table
                             // must still differ after this replacement, because test names have
                             // to be unique.
                             std::string name =
                                 std::filesystem::path(test.param.path).filename().string();
                             std::replace_if(
                                 name.begin(), name.end(), [](char c) { return !std::isalnum(c); },
                                 '_');
                             return name;
                         });

// The emulators' own states hold values wider than the boxes take ("48052" in a box of four, "222"
// in a box of two): each box shows its value as read, whole, and a save of another edit keeps
// every one of them.
TEST(SaveWideValues, AreShownAsReadAndKeptBySavingAnotherEdit) {
    const std::string shipped = VELMORA_TEST_DATA_DIR "/fceux-lua.fc0";
    TempDir dir;
    const std::string path = dir.file("wide.fc0");
    WriteFileBytes(path, ReadFileBytes(shipped));
    // Read straight from the file without the window, this gives the texts the boxes are checked
    // against and, after the save, the values that must have survived.
    const OpenSaveState before = OpenSaveState::OpenFile(path, SaveStateKind::Fceux);
    Editor editor;
    editor.load(path, SaveStateKind::Fceux);
    int wide = 0;
    for (int page = 1; page <= CharacterCount; ++page) {
        for (const FieldControl& shown : PageFieldControls()) {
            auto* edit = qobject_cast<TFlatEdit*>(editor.control(page, shown.role));
            // Combo boxes and radio buttons are not of this edit type and have no typing limit to
            // exceed, so they are passed over here. The comparison after the save does include
            // their fields.
            if (edit == nullptr) {
                continue;
            }
            const QString read = QString::fromLatin1(before.shown(page, shown.field).text);
            EXPECT_EQ(edit->text(), read) << page << ' ' << shown.role;
            // Counts the boxes whose value is longer than a player could type: "48052" is five
            // characters in a box limited to four. A limit of 0 or less is not counted as a limit.
            wide += edit->typingLimit() > 0 && read.size() > edit->typingLimit() ? 1 : 0;
        }
    }
    // Without at least one such value the rest of the test would prove nothing about wide values,
    // so it stops here.
    ASSERT_GT(wide, 0) << "the state holds no value wider than its box";

    // The name of character 2 is the only edit. The save still goes over pages whose boxes hold
    // texts longer than their limits, and it must neither shorten nor refuse them.
    editor.edit(2, "txtName")->setText("Abc");
    editor.click(editor.window().cmdSave);
    for (const auto& box : TakeShown()) {
        ADD_FAILURE() << box.text.toStdString();
    }
    const OpenSaveState after = OpenSaveState::OpenFile(path, SaveStateKind::Fceux);
    for (int n = 1; n <= CharacterCount; ++n) {
        for (const FieldControl& shown : PageFieldControls()) {
            // Compares each field of each character, leaving out only the edited name, which has
            // its own check below.
            if (n != 2 || shown.field != Field::Name) {
                EXPECT_EQ(after.shown(n, shown.field).text, before.shown(n, shown.field).text)
                    << n << ' ' << shown.role;
            }
        }
    }
    // A name is stored with six letters, so the three that were typed come back followed by three
    // blanks.
    EXPECT_EQ(after.shown(2, Field::Name).text, "Abc   ");
}
