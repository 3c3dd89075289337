/*
 * Fixes the numbers the client puts on the wire: six TCP port numbers and, in one namespace per
 * group, the uint16 message type of each request. Each group keeps to its own band: status in the
 * 1000s, control in the 2000s, task in the 3000s, config in the 4000s, other in the 6000s and push
 * in the 9300s. Every request type is below 10000, so every reply type, from 11000 up, is distinct
 * from every request type. Several names recur in more than one group with different values
 * (kReloc, kLoadMap, kModel, kUltrasonic, kSlam), so a use must name its namespace. Changing any
 * value changes what the controller is sent.
 */
#pragma once

#include <cstdint>

// The numbers of the vehicle controller's API: one port per request group,
// and the message type of every request the client sends, one line per
// operation, named after it.
namespace vehicle_api {

// Held as uint16 values, which widen without loss to an int port; the six values are distinct, so
// no two groups share a port.
inline constexpr std::uint16_t kStatusPort = 19204;
inline constexpr std::uint16_t kControlPort = 19205;
inline constexpr std::uint16_t kTaskPort = 19206;
inline constexpr std::uint16_t kConfigPort = 19207;
inline constexpr std::uint16_t kOtherPort = 19210;
// kPushPort has the same value, 19301, as push::kFrame below, but one is a port and the other a
// message type, so neither may stand in for the other.
inline constexpr std::uint16_t kPushPort = 19301;

// A reply carries its request's type plus this.
inline constexpr std::uint16_t kReplyOffset = 10000;

// The type of the reply to `request`; for the types below it never wraps.
constexpr std::uint16_t replyType(std::uint16_t request) { return static_cast<std::uint16_t>(request + kReplyOffset); }

namespace status {
// kInfo's reply arrives as replyType(kInfo), 1000 + 10000 = 11000. This band runs from 1000 to
// 1802 with gaps, and no value repeats within it.
inline constexpr std::uint16_t kInfo = 1000;
inline constexpr std::uint16_t kRun = 1002;
inline constexpr std::uint16_t kLoc = 1004;
inline constexpr std::uint16_t kSpeed = 1005;
inline constexpr std::uint16_t kBlock = 1006;
inline constexpr std::uint16_t kBattery = 1007;
inline constexpr std::uint16_t kLaser = 1009;
inline constexpr std::uint16_t kPath = 1010;
inline constexpr std::uint16_t kArea = 1011;
inline constexpr std::uint16_t kEmergency = 1012;
inline constexpr std::uint16_t kIo = 1013;
inline constexpr std::uint16_t kImu = 1014;
inline constexpr std::uint16_t kRfid = 1015;
inline constexpr std::uint16_t kUltrasonic = 1016;
inline constexpr std::uint16_t kPgv = 1017;
inline constexpr std::uint16_t kEncoder = 1018;
inline constexpr std::uint16_t kTask = 1020;
inline constexpr std::uint16_t kReloc = 1021;
inline constexpr std::uint16_t kLoadMap = 1022;
inline constexpr std::uint16_t kSlam = 1025;
inline constexpr std::uint16_t kJack = 1027;
inline constexpr std::uint16_t kFork = 1028;
inline constexpr std::uint16_t kRoller = 1029;
inline constexpr std::uint16_t kDispatch = 1030;
inline constexpr std::uint16_t kMotor = 1040;
inline constexpr std::uint16_t kAlarm = 1050;
inline constexpr std::uint16_t kCurrentLock = 1060;
inline constexpr std::uint16_t kAll1 = 1100;
inline constexpr std::uint16_t kAll2 = 1101;
inline constexpr std::uint16_t kAll3 = 1102;
inline constexpr std::uint16_t kTaskStatusPackage = 1110;
inline constexpr std::uint16_t kMap = 1300;
inline constexpr std::uint16_t kStation = 1301;
inline constexpr std::uint16_t kMapMd5 = 1302;
inline constexpr std::uint16_t kParams = 1400;
inline constexpr std::uint16_t kModel = 1500;
inline constexpr std::uint16_t kCanFrame = 1750;
inline constexpr std::uint16_t kGnssCheck = 1760;
inline constexpr std::uint16_t kDownloadFile = 1800;
inline constexpr std::uint16_t kRemoveFile = 1801;
inline constexpr std::uint16_t kSubmapsList = 1802;
} // namespace status

namespace control {
// The control band runs from 2000 to 2024. control::kReloc (2002) and control::kLoadMap (2022) are
// different numbers from the status types of the same names (1021 and 1022).
inline constexpr std::uint16_t kStop = 2000;
inline constexpr std::uint16_t kReloc = 2002;
inline constexpr std::uint16_t kComfirmLoc = 2003;
inline constexpr std::uint16_t kMotion = 2010;
inline constexpr std::uint16_t kLoadMap = 2022;
inline constexpr std::uint16_t kClearMotorEncoder = 2024;
} // namespace control

namespace task {
// The task band runs from 3001 to 3106, so its largest reply type is 3106 + 10000 = 13106.
inline constexpr std::uint16_t kPause = 3001;
inline constexpr std::uint16_t kResume = 3002;
inline constexpr std::uint16_t kCancel = 3003;
inline constexpr std::uint16_t kGoTarget = 3051;
inline constexpr std::uint16_t kTargetPath = 3053;
inline constexpr std::uint16_t kTranslate = 3055;
inline constexpr std::uint16_t kTurn = 3056;
inline constexpr std::uint16_t kSpin = 3057;
inline constexpr std::uint16_t kCircular = 3058;
inline constexpr std::uint16_t kGoTargetList = 3066;
inline constexpr std::uint16_t kClearTargetList = 3067;
inline constexpr std::uint16_t kTaskListStatus = 3101;
inline constexpr std::uint16_t kTaskListName = 3106;
} // namespace task

namespace config {
// The config band runs from 4001 to 4803. config::kUltrasonic (4130) and config::kModel (4200) are
// not status::kUltrasonic (1016) or status::kModel (1500).
inline constexpr std::uint16_t kRequire = 4001;
inline constexpr std::uint16_t kRelease = 4002;
inline constexpr std::uint16_t kSrcRequire = 4003;
inline constexpr std::uint16_t kSrcRelease = 4004;
inline constexpr std::uint16_t kLock = 4005;
inline constexpr std::uint16_t kUnlock = 4006;
inline constexpr std::uint16_t kClearAllErrors = 4009;
inline constexpr std::uint16_t kUploadMap = 4010;
inline constexpr std::uint16_t kDownloadMap = 4011;
inline constexpr std::uint16_t kRemoveMap = 4012;
inline constexpr std::uint16_t kPush = 4091;
inline constexpr std::uint16_t kSetParams = 4100;
inline constexpr std::uint16_t kSaveParams = 4101;
inline constexpr std::uint16_t kReloadParams = 4102;
inline constexpr std::uint16_t kUltrasonic = 4130;
inline constexpr std::uint16_t kDI = 4140;
inline constexpr std::uint16_t kMotorCalib = 4150;
inline constexpr std::uint16_t kMotorClearFault = 4151;
inline constexpr std::uint16_t kModel = 4200;
inline constexpr std::uint16_t kAddObstacle = 4350;
inline constexpr std::uint16_t kAddGObstacle = 4351;
inline constexpr std::uint16_t kRemoveObstacle = 4352;
inline constexpr std::uint16_t kClearGoodsShape = 4356;
inline constexpr std::uint16_t kSetShelfShape = 4357;
inline constexpr std::uint16_t kSendCanFrame = 4400;
inline constexpr std::uint16_t kResetGnss = 4460;
inline constexpr std::uint16_t kSetGnssBaudrate = 4461;
inline constexpr std::uint16_t kSetGnssRover = 4462;
inline constexpr std::uint16_t kSetError = 4800;
inline constexpr std::uint16_t kClearError = 4801;
inline constexpr std::uint16_t kSetWarning = 4802;
inline constexpr std::uint16_t kClearWarning = 4803;
} // namespace config

namespace other {
// The other band runs from 6000 to 6900. other::kSlam is 6100, while status::kSlam is 1025.
inline constexpr std::uint16_t kPlayAudio = 6000;
inline constexpr std::uint16_t kSetDo = 6001;
inline constexpr std::uint16_t kSetDos = 6002;
inline constexpr std::uint16_t kSetRelay = 6003;
inline constexpr std::uint16_t kSoftEmc = 6004;
inline constexpr std::uint16_t kSetChargingRelay = 6005;
inline constexpr std::uint16_t kPauseAudio = 6010;
inline constexpr std::uint16_t kResumeAudio = 6011;
inline constexpr std::uint16_t kStopAudio = 6012;
inline constexpr std::uint16_t kSetVdi = 6020;
inline constexpr std::uint16_t kAudioList = 6033;
inline constexpr std::uint16_t kSetForkHeight = 6040;
inline constexpr std::uint16_t kStopFork = 6041;
inline constexpr std::uint16_t kSetForkForward = 6042;
inline constexpr std::uint16_t kWritePeripheralData = 6049;
inline constexpr std::uint16_t kRollerFrontRoll = 6051;
inline constexpr std::uint16_t kRollerBackRoll = 6052;
inline constexpr std::uint16_t kRollerLeftRoll = 6053;
inline constexpr std::uint16_t kRollerRightRoll = 6054;
inline constexpr std::uint16_t kRollerFrontLoad = 6055;
inline constexpr std::uint16_t kRollerFrontUnload = 6056;
inline constexpr std::uint16_t kRollerFrontPreLoad = 6057;
inline constexpr std::uint16_t kRollerBackLoad = 6058;
inline constexpr std::uint16_t kRollerBackUnload = 6059;
inline constexpr std::uint16_t kRollerBackPreLoad = 6060;
inline constexpr std::uint16_t kRollerLeftLoad = 6061;
inline constexpr std::uint16_t kRollerLeftUnload = 6062;
inline constexpr std::uint16_t kRollerRightLoad = 6063;
inline constexpr std::uint16_t kRollerRightUnload = 6064;
inline constexpr std::uint16_t kRollerLeftPreLoad = 6065;
inline constexpr std::uint16_t kRollerRightPreLoad = 6066;
inline constexpr std::uint16_t kRollerStop = 6067;
inline constexpr std::uint16_t kRollerLeftRightInverse = 6068;
inline constexpr std::uint16_t kRollerFrontBackInverse = 6069;
inline constexpr std::uint16_t kJackLoad = 6070;
inline constexpr std::uint16_t kJackUnload = 6071;
inline constexpr std::uint16_t kJackStop = 6072;
inline constexpr std::uint16_t kJackSetHeight = 6073;
inline constexpr std::uint16_t kResetCargo = 6080;
inline constexpr std::uint16_t kHookLoad = 6082;
inline constexpr std::uint16_t kHookUnload = 6083;
inline constexpr std::uint16_t kSlam = 6100;
inline constexpr std::uint16_t kEndSlam = 6101;
inline constexpr std::uint16_t kSetMotorEnable = 6201;
inline constexpr std::uint16_t kClearGoods = 6801;
inline constexpr std::uint16_t kClearContainer = 6802;
inline constexpr std::uint16_t kClearAllContainersGoods = 6803;
inline constexpr std::uint16_t kSetContainerGoods = 6804;
inline constexpr std::uint16_t kUpdateTransparentData = 6900;
} // namespace other

namespace push {
// kConfig (9300) and kStream (9301) are the largest request types. The largest reply, 9301 + 10000
// = 19301, still fits well under the uint16 maximum of 65535.
inline constexpr std::uint16_t kConfig = 9300;
// The pushed frames come as if in reply to this type, as kFrame.
inline constexpr std::uint16_t kStream = 9301;
// Computed at compile time through the constexpr replyType: 9301 + 10000 = 19301, the type every
// pushed frame carries.
inline constexpr std::uint16_t kFrame = replyType(kStream);
} // namespace push

} // namespace vehicle_api
