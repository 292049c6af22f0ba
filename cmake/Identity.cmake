# The program's identity, written once; the host gets it through identity.hpp.
set(VEILORA_PRODUCT_NAME "Veilora")
set(VEILORA_VERSION "${PROJECT_VERSION}")
set(VEILORA_IDENTIFIER "com.ostrel.veilora")
set(VEILORA_DESCRIPTION "${PROJECT_DESCRIPTION}")
set(VEILORA_PACKAGE_NAME "veilora")
set(VEILORA_COMPANY "ostrel")
