export { makeElement, makeSvgElement, setControlColour, controlColourProperties, trustMarkup, hidePopup } from './element.js';
export { makeKnob, arcPath, knobGeometry, knobPoint } from './knob.js';
export { makeRadioGroup, makeSwitchPill, makeSlider } from './controls.js';
export { makeDropdown, listTop } from './dropdown.js';
export { makeValueReadout } from './readout.js';
export { attachControlInput } from './input.js';
export { installTooltips, tooltipText, tooltipPosition, TOOLTIP_DELAY_MS } from './tooltips.js';
export * from './steps.js';
