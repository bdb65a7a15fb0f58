// The asset file reader: a file written by the project's writer reads back field for field, and
// every rule the reader enforces rejects a broken file with a warning that names it, leaving an
// empty object and no crash.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/ostrel/flash/halvane_swf.h"
#include "common/ostrel/flash/movie_clip.h"
#include "common/ostrel/flash/shape.h"
#include "common/ostrel/flash/text_field.h"
#include "tests/common/ostrel/debugger_test_support.h"
#include "tests/common/ostrel/flash/swf_test_support.h"
#include "tests/support/content_folder.h"
#include "tests/support/recording_gl.h"
#include "tools/contentkit/lzma_container.h"
#include "tools/contentkit/sc_writer.h"

namespace ostrel {
namespace {

using contentkit::ScBytes;
using contentkit::ScFile;
namespace sctag = contentkit::sctag;

// Fixture shared by every test: WarningLogTest supplies takeWarnings(), gl records each GL call
// the reader makes (tests read callsNamed and liveTextures), dir is a temporary folder, and path
// holds the last file written by loadFile.
class HalvaneSWFTest : public test::WarningLogTest {
 protected:
  // Writes the file's container and loads it.
  bool loadFile(HalvaneSWF& swf, const ScFile& file, const std::string& name = "sc/sample.sc") {
    // The path is kept so tests can compare it with getFileName() and with warnings, which name
    // the full path inside the temporary folder rather than the short relative name.
    path = dir.str(name);
    // scCompile turns the in-memory description into the on-disk container bytes, so this
    // exercises the same decoding as a real asset file.
    test::writeFile(path, contentkit::scCompile(file));
    // load() reads the file back from disk by its path, so the write must finish first; the bool
    // is the reader's own verdict, separate from isLoaded().
    return swf.load(path.c_str());
  }
  // loadBytes skips the disk and the container: the bytes go straight to loadContent as
  // already-decoded content, always under the name "sc/broken.sc", which is why every rejection
  // message below ends with that name.
  bool loadBytes(HalvaneSWF& swf, const std::vector<uint8_t>& content) {
    return swf.loadContent("sc/broken.sc", content.data(), content.size());
  }

  test::RecordingGl gl;
  test::ScopedTempDir dir;
  // Empty until loadFile has run; tests that use only loadBytes never set it.
  std::string path;
};

// Writes the sample file, reads it back, and checks every kind of record against the values the
// writer was given, in file order.
TEST_F(HalvaneSWFTest, RoundTripGivesBackEveryField) {
  const ScFile file = test::sampleFile();
  HalvaneSWF swf;
  ASSERT_TRUE(loadFile(swf, file));
  EXPECT_TRUE(swf.isLoaded());
  EXPECT_EQ(swf.getFileName(), path.c_str());
  // A well-formed file must load without a single warning.
  EXPECT_TRUE(takeWarnings().empty());

  // Exports.
  ASSERT_EQ(swf.getExportCount(), 3);
  // Exports are read in file order, so index i matches the writer's i-th export in both name and
  // id.
  for (int i = 0; i < 3; ++i) {
    EXPECT_STREQ(swf.getExportName(i), file.exports[static_cast<size_t>(i)].name.c_str());
    EXPECT_EQ(swf.getExportId(i), file.exports[static_cast<size_t>(i)].id);
  }

  // Textures: one upload each with the format's GL format and type, clamped and linear.
  ASSERT_EQ(swf.getTextureCount(), 7);
  // callsNamed returns the uploads in issue order, so upload i belongs to texture i of the file;
  // seven calls means exactly one upload per texture.
  const std::vector<test::GlCall> uploads = gl.callsNamed("TexImage2D");
  ASSERT_EQ(uploads.size(), 7u);
  // One row per sample texture, in the same order: the GL format and pixel type each pixel format
  // must upload with.
  const struct {
    int64_t format, type;
  } expected[] = {{GL_RGBA, GL_UNSIGNED_BYTE},
                  {GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4},
                  {GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1},
                  {GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
                  {GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE},
                  {GL_RGBA, GL_UNSIGNED_BYTE},
                  {GL_RGBA, GL_UNSIGNED_BYTE}};
  for (size_t i = 0; i < uploads.size(); ++i) {
    const auto& t = file.textures[i];
    const test::GlCall& c = uploads[i];
    // TexImage2D arguments are target, level, internal format, width, height, border, format,
    // type, pixels; indexes 2, 3, 4, 6 and 7 are checked.
    EXPECT_EQ(c.args[2], expected[i].format) << i;  // internal format = format
    EXPECT_EQ(c.args[3], t.width) << i;
    EXPECT_EQ(c.args[4], t.height) << i;
    EXPECT_EQ(c.args[6], expected[i].format) << i;
    EXPECT_EQ(c.args[7], expected[i].type) << i;
    SWFTexture* swfTexture = swf.getTexture(static_cast<int32_t>(i));
    EXPECT_EQ(swfTexture->getPixelFormat(), t.pixelFormat);
    EXPECT_EQ(swfTexture->getTexture()->getWidth(), t.width);
    // A non-zero name shows a GL texture object was really generated for this texture.
    EXPECT_NE(swfTexture->getTexture()->getName(), 0u);
  }
  // Only the value argument is checked, not which parameter was set, so the test expects four
  // clamp-or-linear settings per texture, 7 x 4 = 28 in all.
  int clampParams = 0;
  for (const test::GlCall& c : gl.callsNamed("TexParameteri")) {
    if (c.args[2] == GL_CLAMP_TO_EDGE || c.args[2] == GL_LINEAR) ++clampParams;
  }
  EXPECT_EQ(clampParams, 7 * 4);

  // Matrices: 1/1024 for the linear part, twentieths for the translation.
  ASSERT_EQ(swf.getMatrixCount(), 2);
  // The linear part is divided by 1024 and the translation by 20; the raw values {1024, 0, 0,
  // 1024, 20, -30} give a = d = 1, tx = 20/20 = 1 and ty = -30/20 = -1.5.
  const Matrix2x3& m0 = swf.getMatrix(0);
  EXPECT_FLOAT_EQ(m0.a, 1.0f);
  EXPECT_FLOAT_EQ(m0.b, 0.0f);
  EXPECT_FLOAT_EQ(m0.c, 0.0f);
  EXPECT_FLOAT_EQ(m0.d, 1.0f);
  EXPECT_FLOAT_EQ(m0.tx, 1.0f);
  EXPECT_FLOAT_EQ(m0.ty, -1.5f);
  const Matrix2x3& m1 = swf.getMatrix(1);
  // By the same scaling, a = 2 and d = 0.5 come from raw 2048 and 512, and tx = 10, ty = 20 from
  // raw 200 and 400.
  EXPECT_FLOAT_EQ(m1.a, 2.0f);
  EXPECT_FLOAT_EQ(m1.d, 0.5f);
  EXPECT_FLOAT_EQ(m1.tx, 10.0f);
  EXPECT_FLOAT_EQ(m1.ty, 20.0f);

  // Colour transforms, flags left at 0.
  ASSERT_EQ(swf.getColorTransformCount(), 2);
  // The identity transform multiplies every channel by 255 and adds 0.
  const ColorTransform& identity = swf.getColorTransform(0);
  EXPECT_EQ(identity.mulAlpha, 255);
  EXPECT_EQ(identity.mulRed, 255);
  EXPECT_EQ(identity.addRed, 0);
  const ColorTransform& ct = swf.getColorTransform(1);
  EXPECT_EQ(ct.addRed, 10);
  EXPECT_EQ(ct.addGreen, 20);
  EXPECT_EQ(ct.addBlue, 30);
  EXPECT_EQ(ct.mulAlpha, 128);
  EXPECT_EQ(ct.mulRed, 200);
  EXPECT_EQ(ct.mulGreen, 100);
  EXPECT_EQ(ct.mulBlue, 50);
  EXPECT_EQ(ct.flags, 0u);

  // Shapes: corners in pixels, texture coordinates normalised by the texture's size.
  ASSERT_EQ(swf.getShapeCount(), 2);
  // Shapes keep the file's order; the first is id 1 with two bitmap commands.
  const Shape& s1 = swf.getShape(0);
  EXPECT_EQ(s1.getId(), 1);
  ASSERT_EQ(s1.getCommandCount(), 2);
  const ShapeDrawBitmapCommand* c0 = s1.getCommand(0);
  // The command holds the very texture object of texture 0, compared by pointer, not a copy.
  EXPECT_EQ(c0->getTexture(), swf.getTexture(0)->getTexture());
  EXPECT_FLOAT_EQ(c0->getX(1), 10.0f);
  EXPECT_FLOAT_EQ(c0->getY(2), 10.0f);
  EXPECT_EQ(c0->getU(0), 0);
  // Texture coordinates are scaled to 0..65535 by the texture's size: texel 4 of a 4-texel-wide
  // texture gives 4/4 * 65535 = 65535.
  EXPECT_EQ(c0->getU(1), 65535);  // 4 of 4 texels
  EXPECT_EQ(c0->getV(2), 65535);  // 2 of 2 rows
  const ShapeDrawBitmapCommand* c1 = s1.getCommand(1);
  EXPECT_EQ(c1->getTexture(), swf.getTexture(1)->getTexture());
  // Texel 1 of a 2-texel-wide texture gives 0.5 * 65535 = 32767.5, which ends up as 32767.
  EXPECT_EQ(c1->getU(0), 32767);  // 1 of 2 texels
  EXPECT_FLOAT_EQ(c1->getX(0), 10.0f);
  EXPECT_EQ(swf.getShape(1).getId(), 2);
  // Corner positions may be negative.
  EXPECT_FLOAT_EQ(swf.getShape(1).getCommand(0)->getX(0), -5.0f);

  // Text fields.
  ASSERT_EQ(swf.getTextFieldCount(), 2);
  const TextField& t3 = swf.getTextField(0);
  EXPECT_EQ(t3.getId(), 3);
  EXPECT_STREQ(t3.getFontName(), "Body");
  // The colour comes back as the same 32-bit value the writer stored.
  EXPECT_EQ(t3.getColor(), 0xFF112233u);
  EXPECT_TRUE(t3.isBold());
  EXPECT_FALSE(t3.isItalic());
  EXPECT_TRUE(t3.isMultiline());
  EXPECT_FALSE(t3.getFlag4());
  EXPECT_EQ(t3.getAlign(), 2);
  EXPECT_EQ(t3.getFontSize(), 20);
  EXPECT_FLOAT_EQ(t3.getLeft(), -10.0f);
  EXPECT_FLOAT_EQ(t3.getTop(), -5.0f);
  EXPECT_FLOAT_EQ(t3.getRight(), 90.0f);
  EXPECT_FLOAT_EQ(t3.getBottom(), 25.0f);
  EXPECT_TRUE(t3.isOutline());
  EXPECT_EQ(t3.getText(), "Hello");
  const TextField& t4 = swf.getTextField(1);
  // A string length byte of 255 encodes no string, so the font name is null; a length of 0 gives
  // an empty string instead.
  EXPECT_EQ(t4.getFontName(), nullptr);  // length 255: no name
  EXPECT_TRUE(t4.isItalic());
  EXPECT_TRUE(t4.getFlag4());
  EXPECT_EQ(t4.getText(), "");

  // Movie clips: rate, children, names, frames with labels and placements.
  ASSERT_EQ(swf.getMovieClipCount(), 2);
  const MovieClip& c10 = swf.getMovieClip(0);
  EXPECT_EQ(c10.getId(), 10);
  // The expected duration of 0.1 matches a frame rate of 10 stored in the clip record, the rate
  // byte the hand-built clips below also use.
  EXPECT_FLOAT_EQ(c10.getFrameDuration(), 0.1f);
  EXPECT_EQ(c10.getTotalFrames(), 3);
  ASSERT_EQ(c10.getTimelineChildCount(), 3);
  const MovieClipTimeline* timeline = c10.getTimeline();
  // childIds lists the clip's children in declaration order; childNames has one entry per child,
  // null where the child has no name.
  EXPECT_EQ(timeline->childIds, (std::vector<int16_t>{1, 2, 3}));
  EXPECT_STREQ(timeline->childNames[0].get(), "icon");
  EXPECT_EQ(timeline->childNames[1], nullptr);
  EXPECT_STREQ(timeline->childNames[2].get(), "label");
  EXPECT_STREQ(timeline->frames[0].getLabel(), "Idle");
  EXPECT_EQ(timeline->frames[1].getLabel(), nullptr);
  EXPECT_STREQ(timeline->frames[2].getLabel(), "Down");
  const auto& f2 = timeline->frames[2];
  ASSERT_EQ(f2.getPlacementCount(), 3);
  // Each placement is three int16 values: child index, matrix index, colour transform index, with
  // -1 meaning none. So frame 2 places children 0 and 1 untransformed and child 2 with matrix 0
  // and colour transform 1.
  EXPECT_EQ(std::vector<int16_t>(f2.getPlacements(), f2.getPlacements() + 9),
            (std::vector<int16_t>{0, -1, -1, 1, -1, -1, 2, 0, 1}));
  // The child capacity is the largest placement count over all frames, here the three placements
  // of frame 2.
  EXPECT_EQ(c10.getChildCapacity(), 3);  // the busiest frame
  // getFrameIndex looks a frame up by label and answers its zero-based index.
  EXPECT_EQ(c10.getFrameIndex("Down"), 2);
  const MovieClip& c11 = swf.getMovieClip(1);
  EXPECT_EQ(c11.getId(), 11);
  EXPECT_EQ(c11.getTotalFrames(), 1);
}

// An ScFile with no records at all still loads and yields zero exports.
TEST_F(HalvaneSWFTest, EmptyFileAndSkippedTagsLoad) {
  HalvaneSWF empty;
  EXPECT_TRUE(loadFile(empty, ScFile{}));
  EXPECT_EQ(empty.getExportCount(), 0);

  // Unknown top-level tags (and a stray frame tag) are skipped by their length.
  ScFile counts;
  // The header declares one matrix, so the single matrix tag below fits its count.
  counts.matrices.resize(1);
  // Tag 12 carries five bytes and the top-level frame tag two; both must be skipped by their
  // stated lengths so the matrix after them is read at the right offset.
  const std::vector<uint8_t> content = test::rawContent(
      counts, {{12, {1, 2, 3, 4, 5}},
               {sctag::kFrame, {9, 9}},
               {sctag::kMatrix, contentkit::scMatrixBody({1024, 0, 0, 1024, 20, -30})},
               {sctag::kEnd, {}}});
  HalvaneSWF swf;
  EXPECT_TRUE(loadBytes(swf, content));
  // The matrix after the skipped tags was read correctly: ty = -30 / 20 = -1.5.
  EXPECT_FLOAT_EQ(swf.getMatrix(0).ty, -1.5f);
}

TEST_F(HalvaneSWFTest, StringsAndBooleansFollowTheirEncoding) {
  ScFile file;
  contentkit::ScTextField field;
  field.id = 5;
  field.fontName = "";                 // length 0: an empty name, not none
  // 300 characters cannot be written, since 255 is taken to mean no string; the writer stores 254.
  field.text = std::string(300, 'x');  // cut to 254 by the writer
  file.textFields = {field};
  std::vector<uint8_t> content = contentkit::scContent(file);
  // The bold flag is the byte after the colour; a 2 reads as false.
  const size_t header = contentkit::scHeader(file).size();
  // Offset of the bold byte: after the header, 5 bytes of tag header (u8 type and i32 length), 2
  // bytes of i16 id, 1 length byte of the empty font name, then 4 bytes of colour. This holds only
  // while the text field is the content's first tag.
  const size_t bold = header + 5 + 2 + 1 + 4;
  // The byte after bold is italic: a 2 in bold must not read as true, while a 1 in italic does.
  content[bold] = 2;
  content[bold + 1] = 1;
  HalvaneSWF swf;
  ASSERT_TRUE(loadBytes(swf, content));
  const TextField& t = swf.getTextField(0);
  ASSERT_NE(t.getFontName(), nullptr);
  EXPECT_STREQ(t.getFontName(), "");
  EXPECT_FALSE(t.isBold());
  EXPECT_TRUE(t.isItalic());
  // The text keeps the 254 bytes the writer stored.
  EXPECT_EQ(t.getText().getByteLength(), 254);
}

TEST_F(HalvaneSWFTest, IdsAndExportsResolveInTheirOrder) {
  ScFile file = test::sampleFile();
  // A clip with the id of shape 2: the shape wins. Two exports named "button": the later wins.
  contentkit::ScMovieClip twin;
  // Clip id 2 collides with shape 2; createDisplayObject(2) must then give the shape, so shapes
  // are looked up before clips.
  twin.id = 2;
  twin.frames = {contentkit::ScFrame{}};
  file.movieClips.push_back(twin);
  // A second "button" export pointing at clip 11; the later entry replaces the earlier one.
  file.exports.push_back({"button", 11});
  HalvaneSWF swf;
  ASSERT_TRUE(loadFile(swf, file));
  std::unique_ptr<DisplayObject> two(swf.createDisplayObject(2));
  ASSERT_NE(two, nullptr);
  EXPECT_TRUE(two->isShape());
  std::unique_ptr<MovieClip> button(swf.createMovieClip("button"));
  ASSERT_NE(button, nullptr);
  // Two timeline children identify clip 11, the later "button" export.
  EXPECT_EQ(button->getTimelineChildCount(), 2);  // clip 11
  EXPECT_STREQ(button->getExportName(), "button");
  EXPECT_TRUE(swf.hasExportName("panel"));
  // Export names are compared case-sensitively.
  EXPECT_FALSE(swf.hasExportName("Panel"));
  // The static_cast relies on id 10 being a clip in the sample file; an object created by id
  // carries no export name.
  std::unique_ptr<MovieClip> byId(static_cast<MovieClip*>(swf.createDisplayObject(10)));
  EXPECT_EQ(byId->getExportName(), nullptr);
}

TEST_F(HalvaneSWFTest, ExportOfAShapeIsNoMovieClip) {
  HalvaneSWF swf;
  ASSERT_TRUE(loadFile(swf, test::sampleFile()));
  // "picture" is an export of a shape in the sample file, so createMovieClip answers null with
  // exactly one warning naming the export and the file.
  EXPECT_EQ(swf.createMovieClip("picture"), nullptr);
  const auto warnings = takeWarnings();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "Export picture of " + path + " is not a MovieClip");
}

TEST_F(HalvaneSWFTest, UnknownExportNameWarnsAndAnswersNullAndNullNameIsFatal) {
  HalvaneSWF swf;
  ASSERT_TRUE(loadFile(swf, test::sampleFile()));
  // For this scope fatal errors throw FatalError instead of ending the process, so the null-name
  // calls can be tested.
  test::ScopedFatalThrow fatal;
  // An unknown name only warns and answers null; a null name is a fatal error for both
  // createMovieClip and hasExportName.
  EXPECT_EQ(swf.createMovieClip("nope"), nullptr);
  EXPECT_EQ(takeWarnings(), (std::vector<std::string>{
                                "Unable to find MovieClip with export name: nope, " + path}));
  EXPECT_THROW(swf.createMovieClip(nullptr), test::FatalError);
  EXPECT_THROW(swf.hasExportName(nullptr), test::FatalError);
}

// --- Rejections ---------------------------------------------------------------------------------

struct RejectCase {
  // Label passed to SCOPED_TRACE so a failing case can be told apart.
  const char* what;
  // Already-decoded content given straight to loadBytes.
  std::vector<uint8_t> content;
  std::string message;  // the warning starts with it
};

// Appends the end tag so each case fails on its own rule rather than on a missing end; tags is
// taken by value so the caller's list is untouched.
std::vector<uint8_t> withTags(const ScFile& counts,
                              std::vector<std::pair<uint8_t, std::vector<uint8_t>>> tags) {
  tags.push_back({sctag::kEnd, {}});
  return test::rawContent(counts, tags);
}

// Builds an ScFile whose only content is its record counts, so rawContent writes a header
// declaring these counts while the tags are supplied by hand.
ScFile counted(int textures, int shapes, int clips, int fields, int matrices, int cts) {
  ScFile f;
  f.textures.resize(static_cast<size_t>(textures));
  f.shapes.resize(static_cast<size_t>(shapes));
  f.movieClips.resize(static_cast<size_t>(clips));
  f.textFields.resize(static_cast<size_t>(fields));
  f.matrices.resize(static_cast<size_t>(matrices));
  f.colorTransforms.resize(static_cast<size_t>(cts));
  return f;
}

// A clip with the given children and a single unlabelled frame holding the given placements.
contentkit::ScMovieClip clipOf(int16_t id, std::vector<contentkit::ScChild> children,
                               std::vector<contentkit::ScPlacement> placements) {
  contentkit::ScMovieClip c;
  c.id = id;
  c.children = std::move(children);
  c.frames = {contentkit::ScFrame{std::nullopt, std::move(placements)}};
  return c;
}

std::vector<RejectCase> rejectCases() {
  using namespace contentkit;
  // Reusable bodies: a 2x2 texture, shape 1 with one bitmap command on texture 0, and default text
  // field, matrix and colour transform.
  const std::vector<uint8_t> tex = scTextureBody(test::texture(0, 2, 2));
  const std::vector<uint8_t> shape1 =
      scShapeBody(ScShape{1, {test::rectCommand(0, 0, 0, 1, 1, 0, 0, 2, 2)}});
  const std::vector<uint8_t> field = scTextFieldBody(ScTextField{});
  const std::vector<uint8_t> matrix = scMatrixBody({});
  const std::vector<uint8_t> ct = scColorTransformBody({});
  std::vector<RejectCase> cases;
  // Matches the name loadBytes passes, so messages can be built in full.
  const std::string file = "sc/broken.sc";

  // Each of the six "too many" cases declares one record of a kind in the header and supplies two
  // tags of it; the second is refused.
  cases.push_back(
      {"too many textures",
       withTags(counted(1, 0, 0, 0, 0, 0), {{sctag::kTexture, tex}, {sctag::kTexture, tex}}),
       "Trying to load too many textures from " + file});
  cases.push_back(
      {"too many shapes",
       withTags(counted(1, 1, 0, 0, 0, 0),
                {{sctag::kTexture, tex}, {sctag::kShape, shape1}, {sctag::kShape, shape1}}),
       "Trying to load too many shapes from " + file});
  cases.push_back({"too many clips",
                   withTags(counted(0, 0, 1, 0, 0, 0),
                            {{sctag::kMovieClip, scMovieClipBody(clipOf(1, {}, {}))},
                             {sctag::kMovieClip, scMovieClipBody(clipOf(2, {}, {}))}}),
                   "Trying to load too many MovieClips from " + file});
  cases.push_back({"too many text fields",
                   withTags(counted(0, 0, 0, 1, 0, 0),
                            {{sctag::kTextField, field}, {sctag::kTextField, field}}),
                   "Trying to load too many TextFields from " + file});
  cases.push_back(
      {"too many matrices",
       withTags(counted(0, 0, 0, 0, 1, 0), {{sctag::kMatrix, matrix}, {sctag::kMatrix, matrix}}),
       "Trying to load too many matrices from " + file});
  cases.push_back({"too many colour transforms",
                   withTags(counted(0, 0, 0, 0, 0, 1),
                            {{sctag::kColorTransform, ct}, {sctag::kColorTransform, ct}}),
                   "Trying to load too many colour transforms from " + file});
  // The end tag is type 0 and must have an empty body; four bytes of body are refused.
  cases.push_back({"end tag with a body", test::rawContent(ScFile{}, {{sctag::kEnd, {0, 0, 0, 0}}}),
                   "Didn't read tag properly. Type 0 in " + file});
  {
    // A texture tag's length must match exactly what its pixels use: three bytes too many and one
    // byte too few are both refused as type 1.
    std::vector<uint8_t> longer = tex;
    longer.insert(longer.end(), {1, 2, 3});
    cases.push_back({"texture tag longer than its pixels",
                     withTags(counted(1, 0, 0, 0, 0, 0), {{sctag::kTexture, longer}}),
                     "Didn't read tag properly. Type 1 in " + file});
    std::vector<uint8_t> shorter(tex.begin(), tex.end() - 1);
    cases.push_back({"texture tag shorter than its pixels",
                     withTags(counted(1, 0, 0, 0, 0, 0), {{sctag::kTexture, shorter}}),
                     "Didn't read tag properly. Type 1 in " + file});
  }
  // A negative width and a width of 5000 are both refused, so the allowed width lies between them;
  // the message gives width x height.
  for (int16_t side : {int16_t{-4}, int16_t{5000}}) {
    ScTexture t;
    t.width = side;
    t.height = 2;
    cases.push_back({"texture side",
                     withTags(counted(1, 0, 0, 0, 0, 0), {{sctag::kTexture, scTextureBody(t)}}),
                     "Bad texture size " + std::to_string(side) + "x2 in " + file});
  }
  {
    // Hand-built shape body: i16 id 1, i16 command count 0, then a colour fill sub-tag, which is
    // refused as unsupported even though the count is 0.
    ScBytes s;
    s.i16(1);
    s.i16(0);
    s.tag(sctag::kColorFillCommand, {});
    s.tag(sctag::kEnd, {});
    cases.push_back({"colour fill command",
                     withTags(counted(0, 1, 0, 0, 0, 0), {{sctag::kShape, s.bytes}}),
                     "HalvaneSWF::TAG_SHAPE_DRAW_COLOR_FILL_COMMAND not supported in " + file});
  }
  {
    // The third ScShape field overrides the written command count.
    ScShape s{1, {}, 0xFFFF};  // written as the i16 -1
    cases.push_back({"negative command count",
                     withTags(counted(0, 1, 0, 0, 0, 0), {{sctag::kShape, scShapeBody(s)}}),
                     "Bad command count -1 of shape 1 in " + file});
    // One command declared, two written: the second is refused.
    ScShape more{1,
                 {test::rectCommand(0, 0, 0, 1, 1, 0, 0, 1, 1),
                  test::rectCommand(0, 0, 0, 1, 1, 0, 0, 1, 1)},
                 1};
    cases.push_back({"more commands than counted",
                     withTags(counted(1, 1, 0, 0, 0, 0),
                              {{sctag::kTexture, tex}, {sctag::kShape, scShapeBody(more)}}),
                     "Too many commands in shape 1 of " + file});
    // A count of 1000 with no command bytes is refused against the record's length before any
    // command is read.
    ScShape huge{1, {}, 1000};
    cases.push_back({"command count beyond the record",
                     withTags(counted(0, 1, 0, 0, 0, 0), {{sctag::kShape, scShapeBody(huge)}}),
                     "Command count 1000 of shape 1 exceeds its record in " + file});
    // The command's first argument is its texture index; 3 is out of range when only one texture
    // has been read.
    ScShape badTexture{1, {test::rectCommand(3, 0, 0, 1, 1, 0, 0, 1, 1)}};
    cases.push_back({"texture index out of range",
                     withTags(counted(1, 1, 0, 0, 0, 0),
                              {{sctag::kTexture, tex}, {sctag::kShape, scShapeBody(badTexture)}}),
                     "Bitmap command uses texture 3 before its record (1 read) in " + file});
    // Records are checked in file order: a shape whose command uses texture 0 is refused when the
    // texture tag comes after it.
    cases.push_back(
        {"texture used before its record",
         withTags(counted(1, 1, 0, 0, 0, 0), {{sctag::kShape, shape1}, {sctag::kTexture, tex}}),
         "Bitmap command uses texture 0 before its record (0 read) in " + file});
    // Offset 4 is the command sub-tag's type byte, after the shape's i16 id and i16 count, so
    // offset 5 starts its i32 length. The extra zero byte keeps the bytes present, yet the command
    // still does not match the length it claims.
    std::vector<uint8_t> badSub = shape1;
    badSub[4 + 1] = static_cast<uint8_t>(badSub[4 + 1] + 1);  // the command's length, one more
    badSub.push_back(0);
    cases.push_back(
        {"shape sub-tag length",
         withTags(counted(1, 1, 0, 0, 0, 0), {{sctag::kTexture, tex}, {sctag::kShape, badSub}}),
         "Didn't read pShape properly in " + file});
  }
  {
    // A clip must have at least one frame; zero is refused.
    ScMovieClip none = clipOf(1, {}, {});
    none.frames.clear();
    cases.push_back(
        {"no frames",
         withTags(counted(0, 0, 1, 0, 0, 0), {{sctag::kMovieClip, scMovieClipBody(none)}}),
         "Bad frame count 0 of MovieClip 1 in " + file});
    // Two frames written, one declared: the second is refused.
    ScMovieClip extra = clipOf(1, {}, {});
    extra.frames.push_back({});
    extra.declaredFrameCount = 1;
    cases.push_back(
        {"more frames than counted",
         withTags(counted(0, 0, 1, 0, 0, 0), {{sctag::kMovieClip, scMovieClipBody(extra)}}),
         "Too many frames in MovieClip 1 of " + file});
    // A frame count that the clip record's bytes cannot hold is refused with the same message as a
    // count of 0.
    ScMovieClip lying = clipOf(1, {}, {});
    lying.declaredFrameCount = 30000;
    cases.push_back(
        {"frame count beyond the record",
         withTags(counted(0, 0, 1, 0, 0, 0), {{sctag::kMovieClip, scMovieClipBody(lying)}}),
         "Bad frame count 30000 of MovieClip 1 in " + file});
    // Clip 5 has one child, shape 1, so child index 1 is past the end.
    cases.push_back({"child index",
                     withTags(counted(1, 1, 1, 0, 0, 0),
                              {{sctag::kTexture, tex},
                               {sctag::kShape, shape1},
                               {sctag::kMovieClip,
                                scMovieClipBody(clipOf(5, {{1, std::nullopt}}, {{1, -1, -1}}))}}),
                     "Bad child index 1 in MovieClip 5 of " + file});
    // Only one matrix is counted, so matrix index 1 is out of range.
    cases.push_back({"matrix index",
                     withTags(counted(1, 1, 1, 0, 1, 0),
                              {{sctag::kTexture, tex},
                               {sctag::kShape, shape1},
                               {sctag::kMatrix, matrix},
                               {sctag::kMovieClip,
                                scMovieClipBody(clipOf(5, {{1, std::nullopt}}, {{0, 1, -1}}))}}),
                     "Bad matrix index 1 in MovieClip 5 of " + file});
    // -1 means no matrix; anything lower is refused.
    cases.push_back({"matrix index below -1",
                     withTags(counted(1, 1, 1, 0, 0, 0),
                              {{sctag::kTexture, tex},
                               {sctag::kShape, shape1},
                               {sctag::kMovieClip,
                                scMovieClipBody(clipOf(5, {{1, std::nullopt}}, {{0, -2, -1}}))}}),
                     "Bad matrix index -2 in MovieClip 5 of " + file});
    // No colour transforms are counted, so even index 0 is out of range.
    cases.push_back({"colour transform index",
                     withTags(counted(1, 1, 1, 0, 0, 0),
                              {{sctag::kTexture, tex},
                               {sctag::kShape, shape1},
                               {sctag::kMovieClip,
                                scMovieClipBody(clipOf(5, {{1, std::nullopt}}, {{0, -1, 0}}))}}),
                     "Bad colour transform index 0 in MovieClip 5 of " + file});
    // Frame body: i16 placement count (-1 here), then the label string, then the placement
    // triples.
    ScBytes frame;
    frame.i16(-1);
    frame.str(std::nullopt);
    // Clip body: i16 id, u8 rate, u16 frame count, u16 child count, then one i16 id and name
    // string per child, then sub-tags ending in the end tag.
    ScBytes clip;
    clip.i16(5);
    clip.u8(10);
    clip.u16(1);
    clip.u16(0);
    clip.tag(sctag::kFrame, frame.bytes);
    clip.tag(sctag::kEnd, {});
    // 40000 is declared as the child count, but no child entries follow.
    ScBytes manyChildren;
    manyChildren.i16(5);
    manyChildren.u8(10);
    manyChildren.u16(1);
    manyChildren.u16(40000);
    manyChildren.tag(sctag::kFrame, frame.bytes);
    manyChildren.tag(sctag::kEnd, {});
    cases.push_back({"child count",
                     withTags(counted(0, 0, 1, 0, 0, 0), {{sctag::kMovieClip, manyChildren.bytes}}),
                     "Bad child count 40000 of MovieClip 5 in " + file});
    // An unknown sub-tag is skipped by its length, so a negative length is refused before anything
    // is skipped.
    ScBytes badLength;
    badLength.i16(5);
    badLength.u8(10);
    badLength.u16(1);
    badLength.u16(0);
    badLength.u8(77);  // an unknown sub-tag: its length is what is skipped
    badLength.i32(-3);
    badLength.raw(std::vector<uint8_t>(8, 0));
    cases.push_back({"skipped sub-tag length",
                     withTags(counted(0, 0, 1, 0, 0, 0), {{sctag::kMovieClip, badLength.bytes}}),
                     "Bad sub-tag length -3 in MovieClip 5 of " + file});
    // Same clip layout, but the frame body ends with one extra zero byte after its empty content.
    ScBytes paddedClip;
    paddedClip.i16(5);
    paddedClip.u8(10);
    paddedClip.u16(1);
    paddedClip.u16(0);
    ScBytes emptyFrame;
    emptyFrame.i16(0);
    emptyFrame.str(std::nullopt);
    emptyFrame.u8(0);
    paddedClip.tag(sctag::kFrame, emptyFrame.bytes);
    paddedClip.tag(sctag::kEnd, {});
    // The padding is read as the next sub-tag: the clip record's length no longer matches.
    cases.push_back({"frame longer than its content",
                     withTags(counted(0, 0, 1, 0, 0, 0), {{sctag::kMovieClip, paddedClip.bytes}}),
                     "Didn't read tag properly. Type 3 in " + file});
    // Reuses the clip built above whose frame declares -1 placements.
    cases.push_back({"negative placement count",
                     withTags(counted(0, 0, 1, 0, 0, 0), {{sctag::kMovieClip, clip.bytes}}),
                     "Bad placement count -1 in MovieClip 5 of " + file});
    // Child id 77 matches no shape, text field or clip in the file.
    cases.push_back(
        {"child id without a record",
         withTags(counted(0, 0, 1, 0, 0, 0),
                  {{sctag::kMovieClip, scMovieClipBody(clipOf(5, {{77, std::nullopt}}, {}))}}),
         "MovieClip 5 has a child id 77 that names no record in " + file});
    // Clip 5 listing itself as a child is refused.
    cases.push_back({"clip inside itself",
                     withTags(counted(0, 0, 1, 0, 0, 0),
                              {{sctag::kMovieClip,
                                scMovieClipBody(clipOf(5, {{5, std::nullopt}}, {{0, -1, -1}}))}}),
                     "MovieClip 5 contains itself in " + file});
  }
  {
    // A chain of clips 70 deep.
    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> tags;
    // Each clip contains the next; clip 70 is the leaf, so the chain is 70 levels deep against a
    // limit of 64.
    for (int16_t id = 1; id <= 70; ++id) {
      std::vector<ScChild> children;
      if (id < 70) children.push_back({static_cast<int16_t>(id + 1), std::nullopt});
      tags.push_back({sctag::kMovieClip, scMovieClipBody(clipOf(id, children, {}))});
    }
    cases.push_back({"nesting too deep", withTags(counted(0, 0, 70, 0, 0, 0), tags),
                     "MovieClips nest deeper than 64 in " + file});
    // Three levels of 200 children: 8 million objects in one instance.
    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> wide;
    wide.push_back({sctag::kTextField, field});
    // Clip 1 holds 200 copies of text field 0, clip 2 holds 200 of clip 1, and clip 3 holds 200 of
    // clip 2. Clip 2 makes 200 * (1 + 200) = 40,200 objects, within the limit; clip 3 makes about
    // 200^3 = 8 million and is the one named.
    for (int16_t id = 1; id <= 3; ++id) {
      std::vector<ScChild> children(
          200, ScChild{static_cast<int16_t>(id == 1 ? 0 : id - 1), std::nullopt});
      wide.push_back({sctag::kMovieClip, scMovieClipBody(clipOf(id, children, {}))});
    }
    cases.push_back({"too many objects per instance", withTags(counted(0, 0, 3, 1, 0, 0), wide),
                     "MovieClip 3 would make more than 250000 objects in " + file});
    // Many clips of 120,000 objects each: each alone is allowed, not all of them.
    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> many;
    many.push_back({sctag::kTextField, field});
    // Clip 1 holds 300 text fields; clips 2 to 4 each hold 400 of clip 1, 400 * 300 = 120,000
    // leaves each. Each stays under 250,000, but together they exceed it, so a total over all
    // clips is also enforced.
    std::vector<ScChild> leaves(300, ScChild{0, std::nullopt});
    many.push_back({sctag::kMovieClip, scMovieClipBody(clipOf(1, leaves, {}))});
    std::vector<ScChild> mids(400, ScChild{1, std::nullopt});
    for (int16_t id = 2; id <= 4; ++id) {
      many.push_back({sctag::kMovieClip, scMovieClipBody(clipOf(id, mids, {}))});
    }
    cases.push_back({"too many objects in all", withTags(counted(0, 0, 4, 1, 0, 0), many),
                     "The MovieClips would make more than 250000 objects in " + file});
  }
  {
    ScFile f;
    // Export "ghost" points at id 9, which no record has.
    f.exports = {{"ghost", 9}};
    cases.push_back({"export without a record", withTags(f, {}),
                     "Export ghost names no record (id 9) in " + file});
    // Raw header: six u16 counts, a u8 and two more u16 values, all zero, then an i16 export count
    // of -2.
    ScBytes header;
    for (int i = 0; i < 6; ++i) header.u16(0);
    header.u8(0);
    header.u16(0);
    header.u16(0);
    header.i16(-2);
    cases.push_back({"negative export count", header.bytes, "Bad export count -2 in " + file});
    // Same header with one export, id 1, whose name is written as no string.
    ScBytes unnamed;
    for (int i = 0; i < 6; ++i) unnamed.u16(0);
    unnamed.u8(0);
    unnamed.u16(0);
    unnamed.u16(0);
    unnamed.i16(1);
    unnamed.i16(1);
    unnamed.str(std::nullopt);
    cases.push_back({"export without a name", unnamed.bytes, "Export without a name in " + file});
  }
  {
    // Unknown top-level tag 12 with a negative length.
    ScBytes negative;
    negative.raw(scHeader(ScFile{}));
    negative.u8(12);
    negative.i32(-5);
    cases.push_back(
        {"negative tag length", negative.bytes, "Didn't read tag properly. Type 12 in " + file});
    // Tag 12 claims 1000 bytes, but only one follows.
    ScBytes beyond;
    beyond.raw(scHeader(ScFile{}));
    beyond.u8(12);
    beyond.i32(1000);
    beyond.u8(0);
    cases.push_back(
        {"tag longer than the file", beyond.bytes, "Didn't read tag properly. Type 12 in " + file});
    // Only a header, no end tag: reading runs out and the message only starts with this prefix.
    cases.push_back({"no end tag", scHeader(ScFile{}), "Error reading asset file " + file + ": "});
    // Half of the sample content: which record is cut depends on the layout, so only the start of
    // the message is checked.
    std::vector<uint8_t> cut = contentkit::scContent(test::sampleFile());
    cut.resize(cut.size() / 2);
    // The record in which the content ends claims more bytes than are left.
    cases.push_back({"cut in the middle", cut, "Didn't read tag properly. Type "});
  }
  return cases;
}

// Two files the reader accepts although they look odd: a texture of 0 x 0 that nothing draws
// (its size is checked where a drawing command uses it), and a clip whose frame sub-tags claim
// lengths that are not theirs (only the clip record's length counts).
TEST_F(HalvaneSWFTest, UnusedEmptyTextureAndUncountedFrameLengthsLoad) {
  using namespace contentkit;
  // The 2x2 texture is used by the shape; the 0x0 texture is only loaded.
  const std::vector<uint8_t> tex = scTextureBody(test::texture(0, 2, 2));
  ScTexture empty;
  empty.width = 0;
  empty.height = 0;
  const std::vector<uint8_t> shape1 =
      scShapeBody(ScShape{1, {test::rectCommand(0, 0, 0, 1, 1, 0, 0, 2, 2)}});
  {
    HalvaneSWF swf;
    // Loads because no command uses texture 1; getError is printed if it does not.
    EXPECT_TRUE(loadBytes(swf, withTags(counted(2, 1, 0, 0, 0, 0), {{sctag::kTexture, tex},
                                                                     {sctag::kTexture, scTextureBody(empty)},
                                                                     {sctag::kShape, shape1}})))
        << swf.getError().c_str();
    // A name of 0 shows no GL texture was created for the empty texture.
    EXPECT_EQ(swf.getTexture(1)->getTexture()->getName(), 0u);
    EXPECT_EQ(swf.getShapeCount(), 1);
  }
  {
    // The same texture used by a drawing command is refused there.
    const std::vector<uint8_t> usesEmpty =
        scShapeBody(ScShape{1, {test::rectCommand(0, 0, 0, 1, 1, 0, 0, 2, 2)}});
    HalvaneSWF swf;
    EXPECT_FALSE(loadBytes(swf, withTags(counted(1, 1, 0, 0, 0, 0),
                                         {{sctag::kTexture, scTextureBody(empty)},
                                          {sctag::kShape, usesEmpty}})));
    EXPECT_EQ(std::string(swf.getError().c_str()),
              "Bitmap command uses texture 0 of size 0x0 in sc/broken.sc");
    // Drains this rejection's warning so the final check sees only the last load.
    takeWarnings();
  }
  // Clip 5 over shape 1 with two frames whose sub-tags claim 0 and 1000 bytes.
  ScBytes frame;
  frame.i16(1);
  frame.str(std::string("Idle"));
  frame.i16(0);
  frame.i16(-1);
  frame.i16(-1);
  // Clip 5 at rate 10 with two frames and one child, id 1 (shape 1) with no name; the frame
  // sub-tags are written by hand so their lengths can be wrong.
  ScBytes clip;
  clip.i16(5);
  clip.u8(10);
  clip.u16(2);
  clip.u16(1);
  clip.i16(1);
  clip.str(std::nullopt);
  // Both frames claim false lengths, 0 and 1000, instead of their true size.
  for (int32_t claimed : {0, 1000}) {
    clip.u8(sctag::kFrame);
    clip.i32(claimed);
    clip.raw(frame.bytes);
  }
  clip.tag(sctag::kEnd, {});
  HalvaneSWF swf;
  ASSERT_TRUE(loadBytes(swf, withTags(counted(1, 1, 1, 0, 0, 0), {{sctag::kTexture, tex},
                                                                   {sctag::kShape, shape1},
                                                                   {sctag::kMovieClip, clip.bytes}})))
      << swf.getError().c_str();
  ASSERT_EQ(swf.getMovieClipCount(), 1);
  // Both frames were read despite their false lengths.
  EXPECT_EQ(swf.getMovieClip(0).getTotalFrames(), 2);
  // Both frames are labelled "Idle"; the lookup answers 1, the later of the two.
  EXPECT_EQ(swf.getMovieClip(0).getFrameIndex("Idle"), 1);
  EXPECT_TRUE(takeWarnings().empty());
}

TEST_F(HalvaneSWFTest, EveryRuleRejectsTheFileByName) {
  // Each case gets a fresh reader; the shared gl keeps recording across all of them.
  for (const RejectCase& c : rejectCases()) {
    SCOPED_TRACE(c.what);
    HalvaneSWF swf;
    // A rejected file must leave no records, fail isLoaded, and have an error that starts with the
    // case's message (rfind at position 0 tests a prefix).
    EXPECT_FALSE(loadBytes(swf, c.content));
    EXPECT_FALSE(swf.isLoaded());
    EXPECT_EQ(swf.getExportCount(), 0);
    EXPECT_EQ(swf.getShapeCount() + swf.getMovieClipCount() + swf.getTextFieldCount(), 0);
    EXPECT_EQ(std::string(swf.getError().c_str()).rfind(c.message, 0), 0u)
        << swf.getError().c_str();
    const auto warnings = takeWarnings();
    // Exactly one warning, the error text itself, is logged per rejection.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], swf.getError().c_str());
    // A rejected file makes nothing, without ending the process.
    EXPECT_EQ(swf.createMovieClip("button"), nullptr);
    takeWarnings();
  }
  // Every GL texture made before a rejection was deleted again.
  EXPECT_TRUE(gl.liveTextures.empty());
}

TEST_F(HalvaneSWFTest, BrokenContainersAreRejected) {
  HalvaneSWF missing;
  // A file that does not exist fails with a message naming its full path.
  EXPECT_FALSE(missing.load(dir.str("sc/none.sc").c_str()));
  EXPECT_EQ(std::string(missing.getError().c_str()),
            "Can't open asset file " + dir.str("sc/none.sc"));

  std::vector<uint8_t> bytes = contentkit::scCompile(test::sampleFile());
  // XOR with 0x5A on every seventh byte from offset 20 onward damages the container; the only
  // check is that the error names the file.
  for (size_t i = 20; i < bytes.size(); i += 7) bytes[i] = static_cast<uint8_t>(bytes[i] ^ 0x5A);
  test::writeFile(dir.path() / "sc/corrupt.sc", bytes);
  HalvaneSWF corrupt;
  EXPECT_FALSE(corrupt.load(dir.str("sc/corrupt.sc").c_str()));
  EXPECT_FALSE(corrupt.isLoaded());
  EXPECT_NE(std::string(corrupt.getError().c_str()).find(dir.str("sc/corrupt.sc")),
            std::string::npos);
}

// The stream is checked past the end tag: a file whose last compressed byte is corrupt, though
// every record decodes, is rejected like any other corrupt file.
TEST_F(HalvaneSWFTest, CorruptionAfterTheEndTagIsRejected) {
  std::vector<uint8_t> bytes = contentkit::scCompile(test::sampleFile());
  // Flipping the lowest bit of the last byte leaves every record readable; the error prefix still
  // shows the file was refused as unreadable.
  bytes.back() = static_cast<uint8_t>(bytes.back() ^ 0x01);
  test::writeFile(dir.path() / "sc/tail.sc", bytes);
  HalvaneSWF swf;
  EXPECT_FALSE(swf.load(dir.str("sc/tail.sc").c_str()));
  EXPECT_FALSE(swf.isLoaded());
  EXPECT_EQ(swf.getMovieClipCount(), 0);
  EXPECT_EQ(std::string(swf.getError().c_str()).rfind(
                "Error reading asset file " + dir.str("sc/tail.sc") + ": the ", 0),
            0u)
      << swf.getError().c_str();
  const auto warnings = takeWarnings();
  EXPECT_FALSE(warnings.empty());
}

}  // namespace
}  // namespace ostrel
