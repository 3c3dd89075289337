/*
 * Checks the test host's parts without any window: which keypad entries reach a setter, how the
 * Lua script writer nests and indents blocks, how recorded changes group into undo steps across
 * data models, and how a data model reads values by type and from a second thread. Each test makes
 * its own host or model, so no state is shared between tests.
 */
#include <velmo_test_host/entry_keyboard.h>
#include <velmo_test_host/host.h>

#include <gtest/gtest.h>

#include <QString>

#include <atomic>
#include <stdexcept>
#include <thread>

using testhost::Value;
using testhost::Write;

namespace {

// Accepts only what its text allows.
class PrefixValidator : public zuno::velmo::InputValidator {
public:
    // rfind from position 0 can only match at the start, so this is a prefix test: "ok then"
    // passes, while "no" and "" do not.
    bool isValid(const std::string& text) const override { return text.rfind("ok", 0) == 0; }
};

TEST(TestHostKeyboard, AnEntryGoesToTheSetterOnlyWhenItsKeyboardTakesIt)
{
    using Kind = testhost::KeyboardRecorder::Kind;
    struct Case {
        Kind kind;
        bool validated;
        const char* entry;
        bool acceptable;
    };
    const PrefixValidator validator;
    // PositiveDouble accepts "0" but refuses empty text, a lone point, a negative number, an
    // overflowing 1e999 and nan. A validated "2" is refused because the validator wants an "ok"
    // prefix. Standard takes any text, even empty, unless the validator refuses it.
    for (const Case& c :
         {Case{Kind::PositiveDouble, false, "1.234", true}, Case{Kind::PositiveDouble, false, "0", true},
          Case{Kind::PositiveDouble, false, "", false}, Case{Kind::PositiveDouble, false, ".", false},
          Case{Kind::PositiveDouble, false, "-1", false}, Case{Kind::PositiveDouble, false, "1e999", false},
          Case{Kind::PositiveDouble, false, "nan", false}, Case{Kind::PositiveDouble, true, "2", false},
          Case{Kind::Standard, false, "", true}, Case{Kind::Standard, false, "any text", true},
          Case{Kind::Standard, true, "ok then", true}, Case{Kind::Standard, true, "no", false}}) {
        SCOPED_TRACE(std::string(c.entry) + (c.validated ? " (validated)" : ""));
        EXPECT_EQ(testhost::entryAcceptable(c.kind, c.validated ? &validator : nullptr, QString::fromUtf8(c.entry)),
                  c.acceptable);
    }
}

TEST(TestHostScriptWriter, RendersBlocksAsLua)
{
    testhost::LuaScriptWriter writer;
    auto condition = std::make_shared<testhost::TextExpression>();
    condition->append("x==");
    condition->append("1");

    // Each open block indents its body by two more spaces. The else line drops back to its if's
    // level, and each end closes the innermost open block.
    writer.appendLine("local x = 0");
    writer.whileTrue();
    writer.ifCondition(condition);
    writer.appendLine("break");
    writer.elseCondition();
    writer.sleep(0.1);
    writer.sleep(2);
    writer.end();
    writer.end();

    EXPECT_EQ(writer.script(), "local x = 0\n"
                               "while true do\n"
                               "  if x==1 then\n"
                               "    break\n"
                               "  else\n"
                               "    sleep(0.1)\n"
                               "    sleep(2)\n"
                               "  end\n"
                               "end\n");
    // The two end calls closed the if and then the while, so no block is left open.
    EXPECT_EQ(writer.openBlocks(), 0u);
}

TEST(TestHostScriptWriter, RejectsUnbalancedBlocks)
{
    testhost::LuaScriptWriter writer;
    // end or else with nothing open throws. An else inside a while rather than an if throws, and
    // so does an if with a null condition.
    EXPECT_THROW(writer.end(), std::logic_error);
    EXPECT_THROW(writer.elseCondition(), std::logic_error);
    writer.whileTrue();
    EXPECT_THROW(writer.elseCondition(), std::logic_error);
    EXPECT_THROW(writer.ifCondition(nullptr), std::logic_error);
}

TEST(TestHostUndo, UndoesTheLatestStepAcrossModels)
{
    auto host = testhost::Host::create();
    auto a = host->newDataModel();
    auto b = host->newDataModel();
    a->set("kept", 1.0);
    a->set("changed", std::string("before"));

    // Everything written inside the lambda, in both models, becomes one step named "edit". The
    // nested "inner" call adds no step of its own.
    host->getUndoRedoManager()->recordChanges("edit", [&] {
        a->set("changed", std::string("after"));
        a->set("added", true);
        b->set("other", 2.0);
        // A step recorded inside another joins it.
        host->getUndoRedoManager()->recordChanges("inner", [&] { a->set("changed", std::string("again")); });
    });
    EXPECT_EQ(host->undo().stepNames(), std::vector<std::string>{"edit"});
    // Writes made outside any step are logged with step 0 and an empty name. The three writes
    // inside are tagged step 1 "edit", including the one from "inner".
    const std::vector<Write> logged = {{"kept", 1.0},
                                       {"changed", std::string("before")},
                                       {"changed", std::string("after"), 1, "edit"},
                                       {"added", true, 1, "edit"},
                                       {"changed", std::string("again"), 1, "edit"}};
    EXPECT_EQ(a->writes(), logged);

    // One undo returns a to its values from before the step, dropping "added", and empties b. A
    // second undo finds no step left and returns false.
    EXPECT_TRUE(host->undo().undo());
    const std::map<std::string, Value> before = {{"kept", 1.0}, {"changed", std::string("before")}};
    EXPECT_EQ(a->values(), before);
    EXPECT_TRUE(b->values().empty());
    EXPECT_FALSE(host->undo().undo());
}

TEST(TestHostUndo, FailedChangeStillFormsOneStep)
{
    auto host = testhost::Host::create();
    auto model = host->newDataModel();
    // The write made before the throw still forms a step that undo can take back. The later write
    // logs step 0 and "", which shows the recording ended even though the lambda threw.
    EXPECT_THROW(host->getUndoRedoManager()->recordChanges("broken",
                                                           [&] {
                                                               model->set("k", 1.0);
                                                               throw std::runtime_error("host error");
                                                           }),
                 std::runtime_error);
    model->set("outside", 2.0);
    EXPECT_EQ(model->writes().back(), (Write{"outside", 2.0, 0, ""}));
    EXPECT_TRUE(host->undo().undo());
    EXPECT_FALSE(model->value("k").has_value());
}

TEST(TestHostDataModel, ReadsDefaultForAnotherType)
{
    testhost::RecordingDataModel model;
    model.set("flag", std::string("true"));
    // The text "true" is not read as a bool: a stored value of another type gives the caller's
    // default, just as a missing key does.
    EXPECT_FALSE(model.get("flag", false));
    EXPECT_EQ(model.get("flag", std::string()), "true");
    EXPECT_EQ(model.get("missing", 1.5), 1.5);
}

// The installation view's reconnect thread reads settings while the GUI thread writes.
TEST(TestHostDataModel, ReadsFromAnotherThreadWhileWriting)
{
    auto host = testhost::Host::create();
    auto model = host->newDataModel();
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done) {
            const std::string address = model->get("ip_address", std::string("none"));
            // The reader must only ever see the default or a complete "127.0." address, never a
            // partly written string.
            ASSERT_TRUE(address == "none" || address.rfind("127.0.", 0) == 0) << address;
        }
    });
    for (int i = 0; i < 2000; ++i) {
        host->getUndoRedoManager()->recordChanges(
            "set", [&] { model->set("ip_address", "127.0.0." + std::to_string(i % 255)); });
    }
    done = true;
    reader.join();
    // Each of the 2000 writes went through its own recorded step, and each one was logged.
    EXPECT_EQ(model->writes().size(), 2000u);
}

} // namespace
