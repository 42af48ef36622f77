#pragma once

// Widgets and screens reach the recovery core only through a controller. The UI library is
// compiled with VELDRIN_UI_LAYER defined, so a service header included there stops the build.
#ifdef VELDRIN_UI_LAYER
#error "src/widgets and src/screens must not include a header of src/services; go through a controller"
#endif
