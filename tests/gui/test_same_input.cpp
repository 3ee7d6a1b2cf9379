// The table of inputs that the window, vazode and the page must end alike on (tests/faces/): here
// each is pasted into the window's box as one input, as a player pastes it, and saved.

#include "EditorFixture.h"
#include "layout/NearestNames.h"
#include "layout/OpenSaveState.h"
#include "ui/CharacterPageLayout.h"

#include <QApplication>
#include <QFile>
#include <QInputMethodEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace fixtures;

namespace {

const QString TableFile = QStringLiteral(VELMORA_FACES_DIR "/same-input.json");

QJsonObject Table() {
    QFile file(TableFile);
    // An unreadable table throws, because an empty object would yield no cases and the suite would
    // have nothing to run.
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read " + TableFile.toStdString());
    }
    return QJsonDocument::fromJson(file.readAll()).object();
}

struct SameInputCase {
    QJsonObject entry;
};

void PrintTo(const SameInputCase& c, std::ostream* out) {
    *out << c.entry.value("name").toString().toStdString();
}

std::vector<SameInputCase> Cases() {
    std::vector<SameInputCase> cases;
    for (const QJsonValue entry : Table().value("cases").toArray()) {
        cases.push_back({entry.toObject()});
    }
    return cases;
}

// One input event that replaces the whole text, as a paste or an input method gives it.
void Paste(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(edit, &commit);
}

// An editable combo box takes typed text in its inner line edit, a plain edit takes it itself. Any
// other control gives null, which must not reach Paste.
QLineEdit* TextPartOf(QWidget* control) {
    if (auto* box = qobject_cast<QComboBox*>(control)) {
        return box->lineEdit();
    }
    return qobject_cast<QLineEdit*>(control);
}

class SameInput : public ::testing::TestWithParam<SameInputCase> {};

TEST_P(SameInput, EndsInTheWindowAsInEveryFace) {
    const QJsonObject table = Table();
    const QJsonObject& c = GetParam().entry;
    const std::string start =
        std::string(VELMORA_SOURCE_DIR "/") + table.value("state").toString().toStdString();
    Bytes bytes = ReadFileBytes(start);
    // Pokes change single bytes of the starting state before the copy is written: key "120" with
    // value 7 puts 7 at offset 120. An offset past the end makes at() throw.
    const QJsonObject pokes = c.value("pokes").toObject();
    for (auto poke = pokes.begin(); poke != pokes.end(); ++poke) {
        bytes.at(poke.key().toULongLong()) = static_cast<std::uint8_t>(poke.value().toInt());
    }
    const TempDir dir;
    const std::string path = dir.file("party.st0");
    WriteFileBytes(path, bytes);
    Editor editor;
    editor.load(path, SaveStateKind::NESticle);
    ASSERT_TRUE(TakeShown().isEmpty());

    const int character = c.value("character").toInt();
    // The table has to use a field name that FieldNamed knows, since the result is dereferenced at
    // once.
    const Field field = *FieldNamed(c.value("field").toString().toStdString());
    QWidget* control = editor.control(character, RoleOf(field));
    Paste(TextPartOf(control), c.value("typed").toString());
    editor.click(editor.window().cmdSave);

    // An entry with a "box" object is judged by that one instead of by its "outcome".
    const QJsonObject outcome =
        c.contains("box") ? c.value("box").toObject() : c.value("outcome").toObject();
    const auto shown = TakeShown();
    if (outcome.contains("refused")) {
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].text.contains(outcome.value("refused").toString()))
            << shown[0].text.toStdString();
        // A refused input leaves the poked bytes as they were, and with nothing saved there is no
        // value left to look at.
        EXPECT_TRUE(SameBytes(bytes, ReadFileBytes(path)));
        return;
    }
    // The streamed text is evaluated only when the assertion fails, so shown[0] is read only when
    // a message exists.
    ASSERT_TRUE(shown.isEmpty()) << shown[0].text.toStdString();
    // The file is opened anew, so the check covers what was stored and not merely what the box
    // shows.
    const OpenSaveState saved = OpenSaveState::OpenFile(path, SaveStateKind::NESticle);
    EXPECT_EQ(QString::fromStdString(saved.shown(character, field).text),
              outcome.value("shows").toString());
    if (outcome.contains("byte")) {
        const QJsonObject byte = outcome.value("byte").toObject();
        EXPECT_EQ(ReadFileBytes(path).at(std::size_t(byte.value("offset").toInt())),
                  byte.value("value").toInt());
    }
}

INSTANTIATE_TEST_SUITE_P(Faces, SameInput, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<SameInputCase>& test) {
                             // The index keeps test names to the characters gtest accepts,
                             // whatever an entry is called; PrintTo supplies the entry's own name.
                             return "case_" + std::to_string(test.index);
                         });

} // namespace
