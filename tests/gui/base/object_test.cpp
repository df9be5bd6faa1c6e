/*
 * Exercises the object layer: message dispatch through class tables, saving and loading of linked
 * objects, the string dictionary, and the data target and document that talk to controls by
 * messages. Animal and Cat serve both the dispatch and the stream tests, and a saved Cat is found
 * again by its class name. Control plays a widget: it asks a target with SEL_UPDATE, reports with
 * a command, and is answered by value messages that arrive in its onDefault.
 */
#include "gui/base/data_target.h"
#include "gui/base/dict.h"
#include "gui/base/stream.h"
#include "support/scratch.h"

namespace {

class Animal : public UiObject {
  UI_CLASS(Animal);

 public:
  // The stream holds no field names, so load must list the fields in the order in which save wrote
  // them.
  void save(UiStream& stream) const override { stream.save(name, mate); }
  void load(UiStream& stream) override { stream.load(name, mate); }
  UiResult onDefault(const UiMessage&) override { return -1; }

  UiString name;
  Animal* mate = nullptr;

 protected:
  // The returned number tells which table entry was chosen, since each instantiation is a handler
  // of its own.
  template <int Answer>
  UiResult answer() {
    return Answer;
  }
};
// The two ranges overlap from 95 to 100, and there the later entry wins.
UI_DEFINE_CLASS(Animal, UiObject, on<&Animal::answer<1>>(SEL_COMMAND, 0, 100),
                on<&Animal::answer<2>>(SEL_COMMAND, 95, 110));

class Tame {
 public:
  virtual ~Tame() = default;
};

// The object is not its first base, and its default constructor is private.
class Cat : public Tame, public Animal {
  UI_CLASS(Cat);

 public:
  explicit Cat(int lives) : lives_(lives) {}

 private:
  // Loading creates the object through this constructor. Since lives_ is not saved, a loaded cat
  // has 9 lives whatever the saved one had.
  Cat() = default;
  UiResult onLives() { return lives_; }

  int lives_ = 9;
};
UI_DEFINE_CLASS(Cat, Animal, on<&Cat::onLives>(SEL_COMMAND, 50),
                on<&Cat::onLives>(SEL_COMMAND, 90, 97));

TEST(Dispatch, DerivedAndLaterEntriesHideOnlyWhatTheyCover) {
  Cat cat(7);
  // Both ends of a range belong to it. 97 lies in three ranges and Cat's wins; 98 is left to
  // Animal, whose later entry answers 2; 111 lies in none and ends in onDefault with -1.
  for (const auto& [id, answer] : std::initializer_list<std::pair<int, int>>{{0, 1},
                                                                             {49, 1},
                                                                             {50, 7},
                                                                             {51, 1},
                                                                             {89, 1},
                                                                             {90, 7},
                                                                             {97, 7},
                                                                             {98, 2},
                                                                             {110, 2},
                                                                             {111, -1}}) {
    EXPECT_EQ(cat.command(&cat, id), answer) << id;
  }
  // The message type is part of the match, so an update with id 50 misses the entry for commands.
  EXPECT_EQ(cat.send(&cat, SEL_UPDATE, 50), -1);
  EXPECT_TRUE(cat.isMemberOf(Animal::metaClass));
  EXPECT_FALSE(cat.isMemberOf(UiDict::metaClass));
}

TEST(Stream, ObjectsAreWrittenOnceAndComeBackAsTheirClass) {
  Cat cat(1);
  cat.name = u"Я";
  // The cycle makes the stream meet an object that it is still writing. Without a reference in its
  // place the saving would not end.
  cat.mate = &cat;
  UiMemoryStream stream;
  stream.open(STREAM_SAVE);
  stream.save(&cat);
  const std::vector<uint8_t> bytes = stream.takeBuffer();
  EXPECT_TRUE(stream.close());
  // The record starts with the length of the class name, its closing zero included. The text
  // counts its 16-bit units, here one, stored low byte first as 0x042F. A set top bit marks a
  // reference to an object already written, and the remaining bits give its number, here 0.
  EXPECT_THAT(bytes, testing::ElementsAre(4, 0, 0, 0, 0, 0, 0, 0, 'C', 'a', 't', 0,  // the record
                                          1, 0, 0, 0, 0x2F, 0x04,                    // the name
                                          0, 0, 0, 0x80));                           // itself

  stream.openForLoading(bytes);
  Animal* loaded = nullptr;
  stream.load(loaded);
  // Takes ownership before the assertion, which leaves the test on failure and would otherwise
  // leak the object.
  const std::unique_ptr<Animal> owner(loaded);
  ASSERT_TRUE(stream.close());
  EXPECT_EQ(loaded->command(loaded, 50), 9);
  EXPECT_EQ(loaded->mate, loaded);
  EXPECT_EQ(loaded->name, u"Я");
}

TEST(Stream, DamagedDataSetsTheStatus) {
  // The length 44 + 256 = 300 is refused before the bytes are asked for, hence a format error and
  // not an end. The third case refers to object 0 before there is one, the fourth lacks the
  // closing zero of its name, and the last promises 0x7FFFFFFF units of text with none behind.
  const std::pair<std::vector<uint8_t>, UiStreamStatus> cases[] = {
      {{1, 0}, STREAM_END},
      {{44, 1, 0, 0}, STREAM_FORMAT_ERROR},
      {{0, 0, 0, 0x80}, STREAM_FORMAT_ERROR},
      {{2, 0, 0, 0, 0, 0, 0, 0, 'X', 'Y'}, STREAM_FORMAT_ERROR},
      {{2, 0, 0, 0, 0, 0, 0, 0, 'X', 0}, STREAM_UNKNOWN_CLASS},
      {{4, 0, 0, 0, 0, 0, 0, 0, 'C', 'a', 't', 0, 0xFF, 0xFF, 0xFF, 0x7F}, STREAM_END},
  };
  for (const auto& [bytes, status] : cases) {
    UiMemoryStream stream;
    stream.openForLoading(bytes);
    // The caller owns whatever loadObject returns, and deleting null does nothing.
    delete stream.loadObject();
    EXPECT_EQ(stream.status(), status);
    EXPECT_FALSE(stream.close());
  }
}

TEST(Stream, BorrowedBufferIsNotOverrun) {
  std::array<uint8_t, 6> buffer{};
  UiMemoryStream stream;
  stream.open(buffer, STREAM_SAVE);
  // The first number takes four of the six bytes. The second does not fit and is not written in
  // part, and after that even the single byte 9, for which there is room, is dropped.
  stream.save(0x01020304, 0x05060708, uint8_t{9});
  EXPECT_EQ(stream.status(), STREAM_FULL);
  EXPECT_THAT(buffer, testing::ElementsAre(4, 3, 2, 1, 0, 0));
}

TEST(Stream, FileSeeksAndSwapsBytes) {
  const support::ScratchDir folder;
  const UiString path = UiString::fromUtf8((folder / "поток").string());
  UiFileStream stream;
  EXPECT_FALSE(stream.open(path, STREAM_LOAD));
  ASSERT_TRUE(stream.open(path, STREAM_SAVE));
  stream.save(1.5, 0x01020304);
  ASSERT_TRUE(stream.close());

  stream.open(path, STREAM_LOAD);
  stream.setSwapBytes(true);
  // Skips the eight bytes of the double, so the load starts at the integer and reads its bytes in
  // reverse.
  stream.position(sizeof(double));
  int value = 0, beyond = 7;
  stream.load(value, beyond);
  EXPECT_EQ(value, 0x04030201);
  // A load that runs past the end leaves its variable as it was.
  EXPECT_EQ(beyond, 7);
  EXPECT_EQ(stream.status(), STREAM_END);
}

TEST(Dict, AgreesWithAMapThroughGrowthAndShrinking) {
  UiStringDict dict;
  std::map<int, UiString> model;
  // A fixed seed repeats the same sequence on every run, so a failing step can be found again.
  std::mt19937 random(3);
  for (int step = 0; step < 4000; ++step) {
    const int number = random() % 200;
    // Odd and even steps spell the key in opposite case, so an entry is often looked up in another
    // spelling than it was stored in.
    const UiString key = UiString().format(step % 2 ? u"Ключ%d" : u"кЛЮЧ%d", number);
    const UiString* found = dict.find(key);
    // The contains test comes first because operator[] would add a missing number to the model and
    // spoil the size comparison.
    ASSERT_EQ(found ? *found : u"", model.contains(number) ? model[number] : u"");
    // Each 2000 steps begin with 600 insertions, followed by 1400 removals over the same 200 keys,
    // so the table fills and empties twice.
    if (step % 2000 < 600) {
      dict.replace(key, model[number] = UiString::fromInt(step));
    } else {
      dict.remove(key);
      model.erase(number);
    }
    ASSERT_EQ(dict.size(), std::ssize(model));
  }
  // A marked entry is not overwritten by an unmarked one, and replace returns the value that
  // stands afterwards.
  dict.replace(u"k", u"marked", true);
  EXPECT_EQ(*dict.replace(u"K", u"unmarked"), u"marked");
}

// Holds a number as a control would, and remembers whether it is checked.
class Control : public UiObject {
 public:
  UiResult onDefault(const UiMessage& message) override {
    // as gives access to the sender's own variable, so this assignment is how the number gets back
    // to the asker.
    if (message.id() == ID_GETINTVALUE) message.as<int32_t>() = number;
    if (message.id() == ID_SETINTVALUE) number = message.as<int32_t>();
    if (message.id() == ID_SETSTRINGVALUE) text = message.as<UiString>();
    last = message;
    return 1;
  }

  int32_t number = 0;
  UiString text;
  UiMessage last;
};

TEST(DataTarget, KeepsVariableAndControlsInStep) {
  Control control, listener;
  uint32_t variable = 5;
  UiDataTarget target(variable, &listener, 70);
  // The target answers an update by sending the value to the asking control.
  control.send(&target, SEL_UPDATE, UiDataTarget::ID_DATA_VALUE);
  EXPECT_EQ(control.number, 5);
  control.number = 42;
  // A command runs the other way: the target fetches 42 from the control, stores it, then passes
  // the news to the listener under id 70 with the variable's address.
  control.command(&target, UiDataTarget::ID_DATA_VALUE);
  EXPECT_EQ(variable, 42u);
  EXPECT_EQ(listener.last.selector, uiSelector(SEL_COMMAND, 70));
  EXPECT_EQ(listener.last.data, &variable);

  // The distance from ID_DATA_OPTION is the value to store. It wraps in the unsigned variable, yet
  // option -3 must still compare equal afterwards.
  control.command(&target, UiDataTarget::ID_DATA_OPTION - 3);
  for (const int option : {-3, 3}) {
    control.send(&target, SEL_UPDATE, UiDataTarget::ID_DATA_OPTION + option);
    EXPECT_EQ(control.last.id(), option == -3 ? ID_CHECK : ID_UNCHECK);
  }
}

TEST(Document, ModifiedTitleGetsAnAsterisk) {
  Control caption;
  UiDocument document;
  document.setTitle(u"Report");
  document.setModified();
  caption.send(&document, SEL_UPDATE, UiDocument::ID_TITLE);
  EXPECT_EQ(caption.text, u"Report*");
}

}  // namespace
