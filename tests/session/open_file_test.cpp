// A file given to the window: state files are restored, other files loaded as data.
#include "session/open_file.h"

#include "session/session.h"
#include "session_fixture.h"

namespace qvex {
namespace {

using testing::ScriptedFrontend;

// The two literals are joined at compile time, so QVEX_BINARY_DIR has to be defined as a quoted
// string.
const std::string kProgramDir = QVEX_BINARY_DIR "/bin";

class OpenFileTest : public testing::ScratchDir {
 protected:
  ScriptedFrontend fe;
};

TEST_F(OpenFileTest, StateFilesAreKnownByNameOrByTheirKeys) {
  write("plain.txt", "# notes\ndata file name  x.dat\n");
  write("plugin.cfg", "custom dll file name  decay1.so\n");
  write("source.txt", "\n\ninterp function file name  f.c\n");
  write("numbers.txt", "1 2\n3 4\n");
  write("mention.txt", "1 2 # the data file name  is here\n");
  write("x.qvex", "1 2\n");
  struct Case {
    const char* file;
    FileKind kind;
  } cases[] = {
      {"plain.txt", FileKind::kState},  {"plugin.cfg", FileKind::kState},
      {"source.txt", FileKind::kState}, {"numbers.txt", FileKind::kData},
      {"mention.txt", FileKind::kData}, {"x.qvex", FileKind::kState},
      {"absent.ini", FileKind::kState}, {"absent.dat", FileKind::kData},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(file_kind(c.file), c.kind);
  }
}

// The window's one argument is data only when it reads as numeric columns
// and has no state key; everything else is the state file, as always.
TEST_F(OpenFileTest, OnlyNumericColumnsMakeTheArgumentADataFile) {
  write("numbers.txt", "1 2\n3 4\n");
  write("spectrum.csv", "2theta,intensity\n10.5,300\n11,320\n");
  write("signed.dat", "\n  -1.5e3\t2\n");
  write("plain.txt", "# notes\ndata file name  x.dat\n1 2\n");
  write("keys.txt", "fit tolerance  1e-3\nparameter 1  2\n");
  write("x.qvex", "1 2\n");
  write("empty.dat", "");
  struct Case {
    const char* file;
    bool data;
  } cases[] = {
      {"numbers.txt", true}, {"spectrum.csv", true}, {"signed.dat", true},
      {"plain.txt", false},  {"keys.txt", false},    {"x.qvex", false},
      {"empty.dat", false},  {"absent.dat", false},  {"new.ini", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(is_data_argument(c.file), c.data);
  }
}

TEST_F(OpenFileTest, AStateFileIsRestoredADataFileLoaded) {
  for (const char* f : {"qvex.ini", "decay.dat"}) copy_example("decay", f);
  std::rename("qvex.ini", "decay.qvex");
  write("other.dat", "0 1\n1 2\n2 3\n");
  Session s(&fe, kProgramDir);
  ASSERT_TRUE(open_file(s, "decay.qvex").ok());
  Workspace& ws = s.workspace();
  EXPECT_EQ(ws.settings.state_file_name, "decay.qvex");
  EXPECT_EQ(ws.params.nparams, 3);
  ASSERT_TRUE(ws.data);
  EXPECT_EQ(ws.data->npoints, 101);
  ASSERT_TRUE(open_file(s, "other.dat").ok());
  EXPECT_EQ(ws.settings.data_file_name, "other.dat");
  EXPECT_EQ(ws.data->npoints, 3);
  EXPECT_EQ(ws.settings.state_file_name, "decay.qvex");  // loading data keeps the state file
  EXPECT_EQ(ws.params.nparams, 3);
}

TEST_F(OpenFileTest, AnUnreadableDataFileShowsItsMessage) {
  // The failure is reported twice over: in the returned status and as exactly one message in the
  // front end.
  Session s(&fe, kProgramDir);
  EXPECT_FALSE(open_file(s, "missing.dat").ok());
  EXPECT_EQ(fe.said(), std::vector<std::string>{"message: Cannot open file missing.dat"});
}

}  // namespace
}  // namespace qvex
