#pragma once

// Registers the plug-in's images and translation catalogues (":/resource/...",
// ":/kivo_agv_<language>.qm"). They are compiled into a static library, which
// the linker drops unless something calls this; calling it again does nothing.
void initKivoAgvResources();
