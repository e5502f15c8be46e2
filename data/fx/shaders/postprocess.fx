qxeffect 1
// "postprocess" in the namespace "fx.shaders": the output filter of the
// post-processor. The technique "Normal" copies the last full-screen result
// to the screen unchanged; the others are the game's screen effects: one per
// world (ForestFalls, CreepyCastle, SlimySewer, BubbleBarrage; the first two
// with a "Still" twin for a clear mask), the rewind
// effect (Rewind) and the blur behind the in-game menus (MenuBlurX, then
// MenuBlurY).
//
// The post-processor draws one quad with corners at x, y = +-4; every pass
// here stretches it over the whole render target. Texture coordinates move by
// half a texel so that each pixel samples its own texel centre.

param texture ScreenBuffer address=clamp filter=linear
param texture Original address=clamp filter=linear
shared param float time
param float2 inverseScreenSize

// The world effects' values.
param texture3d Noise address=wrap filter=linear
param texture Mask address=clamp filter=linear
param float distortion
param float2 noiseScale = 1 1
param float3 textureAnimation
param float3 textureAnimation2
param float2 cameraOffset
param float2 maskScale = 1 1
param float2 pibPosition
param float lerpFactor
// The rewind effect's and the blur's.
param texture Noise2D address=wrap filter=point
param float speed
param float radius = 3

common
// Noise of the world effects: the volume scrolled with the camera, moving
// through time along `anim`.
vec4 worldNoise(vec2 uv, vec2 scale, vec3 anim) {
    return texture(Noise, vec3(uv * scale + cameraOffset * scale, 0.0) + time * anim);
}
float luminance(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
// Moves the lookup by the noise, as far as `amount` (in screens) where the
// mask is opaque; nothing where it is clear.
vec4 distorted(vec2 uv, vec4 noise, float amount) {
    return texture(ScreenBuffer, uv + (noise.rg - 0.5) * 2.0 * amount);
}
// One direction of the menu blur: the texels along `texel` (one texel's
// step) weighted by a Gaussian of deviation reach / 2, out to 1.5 x reach.
// Texels i and i + 1 are read in one lookup placed between them by their
// weights, which the linear filter turns back into the two weighted texels.
vec3 menuBlur(vec2 uv, vec2 texel) {
    // The target's size: on a half-size copy every length is half as long.
    float reach = radius * 0.02 / inverseScreenSize.y;
    float sigma = reach * 0.5;
    int last = min(int(ceil(reach * 1.5)), 128);
    vec3 sum = texture(ScreenBuffer, uv).rgb;
    float weights = 1.0;
    if (sigma <= 0.0)
        return sum;
    float k = -0.5 / (sigma * sigma);
    for (int i = 1; i <= last; i += 2) {
        float a = exp(k * float(i * i));
        float b = i < last ? exp(k * float((i + 1) * (i + 1))) : 0.0;
        float w = a + b;
        if (w < 1e-4)
            break;
        vec2 offset = (float(i) + b / w) * texel;
        sum += w * (texture(ScreenBuffer, uv + offset).rgb + texture(ScreenBuffer, uv - offset).rgb);
        weights += 2.0 * w;
    }
    return sum / weights;
}
end

technique Normal
  pass Copy
    state ZEnable false
    state ZWriteEnable false
    state AlphaTestEnable false
    state AlphaBlendEnable false
    state CullMode None
    vertex
      out vec2 uv;
      void main() {
          gl_Position = vec4(qx_Position.xy * 0.25, 0.0, 1.0);
          uv = qx_TexCoord0 + 0.5 * inverseScreenSize;
      }
    end
    fragment
      in vec2 uv;
      void main() { qx_FragColor = texture(ScreenBuffer, uv); }
    end
  end
end

// Falling water: where the mask (the waterfall tiles) lies the picture ripples
// and shimmers with the noise; elsewhere it stays as it is.
technique ForestFalls
  pass P0
    state ZEnable false
    state ZWriteEnable false
    state AlphaTestEnable false
    state AlphaBlendEnable false
    state CullMode None
    vertex
      out vec2 uv;
      void main() {
          gl_Position = vec4(qx_Position.xy * 0.25, 0.0, 1.0);
          uv = qx_TexCoord0 + 0.5 * inverseScreenSize;
      }
    end
    fragment
      in vec2 uv;
      void main() {
          vec4 noise = worldNoise(uv, noiseScale, textureAnimation);
          float m = texture(Mask, uv).a;
          vec3 c = distorted(uv, noise, distortion * m).rgb;
          c += m * (noise.b - 0.5) * 0.2;
          qx_FragColor = vec4(c, 1.0);
      }
    end
  end
end

// ForestFalls where the mask is clear all over (nothing was drawn into it):
// the lookup does not move and nothing shimmers, so the noise is not read.
technique ForestFallsStill
  pass P0
    state ZEnable false
    state ZWriteEnable false
    state AlphaTestEnable false
    state AlphaBlendEnable false
    state CullMode None
    vertex
      out vec2 uv;
      void main() {
          gl_Position = vec4(qx_Position.xy * 0.25, 0.0, 1.0);
          uv = qx_TexCoord0 + 0.5 * inverseScreenSize;
      }
    end
    fragment
      in vec2 uv;
      void main() { qx_FragColor = vec4(texture(ScreenBuffer, uv).rgb, 1.0); }
    end
  end
end

// Castle: the masked tiles waver with the blocky noise; the whole picture goes
// cold and pale and darkens towards the corners.
technique CreepyCastle
  pass P0
    state ZEnable false
    state ZWriteEnable false
    state AlphaTestEnable false
    state AlphaBlendEnable false
    state CullMode None
    vertex
      out vec2 uv;
      void main() {
          gl_Position = vec4(qx_Position.xy * 0.25, 0.0, 1.0);
          uv = qx_TexCoord0 + 0.5 * inverseScreenSize;
      }
    end
    fragment
      in vec2 uv;
      void main() {
          vec4 noise = worldNoise(uv, noiseScale, textureAnimation);
          float m = texture(Mask, uv).a;
          vec3 c = distorted(uv, noise, distortion * m).rgb;
          c = mix(c, luminance(c) * vec3(0.85, 0.92, 1.1), 0.3);
          float edge = length(uv - 0.5) * 1.41421;
          c *= mix(1.0, 0.45, smoothstep(0.35, 1.0, edge));
          qx_FragColor = vec4(c, 1.0);
      }
    end
  end
end

// CreepyCastle with a clear mask: no tile wavers, the colours and corners as there.
technique CreepyCastleStill
  pass P0
    state ZEnable false
    state ZWriteEnable false
    state AlphaTestEnable false
    state AlphaBlendEnable false
    state CullMode None
    vertex
      out vec2 uv;
      void main() {
          gl_Position = vec4(qx_Position.xy * 0.25, 0.0, 1.0);
          uv = qx_TexCoord0 + 0.5 * inverseScreenSize;
      }
    end
    fragment
      in vec2 uv;
      void main() {
          vec3 c = texture(ScreenBuffer, uv).rgb;
          c = mix(c, luminance(c) * vec3(0.85, 0.92, 1.1), 0.3);
          float edge = length(uv - 0.5) * 1.41421;
          c *= mix(1.0, 0.45, smoothstep(0.35, 1.0, edge));
          qx_FragColor = vec4(c, 1.0);
      }
    end
  end
end

// Sewer: dark all over but for a round light around Pib (the mask image),
// with green slime crawling over it in two layers of noise.
technique SlimySewer
  pass P0
    state ZEnable false
    state ZWriteEnable false
    state AlphaTestEnable false
    state AlphaBlendEnable false
    state CullMode None
    vertex
      out vec2 uv;
      void main() {
          gl_Position = vec4(qx_Position.xy * 0.25, 0.0, 1.0);
          uv = qx_TexCoord0 + 0.5 * inverseScreenSize;
      }
    end
    fragment
      in vec2 uv;
      void main() {
          vec2 lightUv = (uv - pibPosition) * maskScale + 0.5;
          float light = texture(Mask, lightUv).r;
          float slime = worldNoise(uv, noiseScale, textureAnimation).r * worldNoise(uv * 1.7, noiseScale, textureAnimation2).g;
          vec3 c = texture(ScreenBuffer, uv).rgb;
          c = mix(c, c * vec3(0.65, 1.0, 0.55), 0.3 + 0.5 * slime);
          c *= mix(0.35, 1.0, light);
          qx_FragColor = vec4(c, 1.0);
      }
    end
  end
end

// Under water: the picture wobbles with fine noise and turns blue, mixed
// with the plain picture by lerpFactor.
technique BubbleBarrage
  pass P0
    state ZEnable false
    state ZWriteEnable false
    state AlphaTestEnable false
    state AlphaBlendEnable false
    state CullMode None
    vertex
      out vec2 uv;
      void main() {
          gl_Position = vec4(qx_Position.xy * 0.25, 0.0, 1.0);
          uv = qx_TexCoord0 + 0.5 * inverseScreenSize;
      }
    end
    fragment
      in vec2 uv;
      void main() {
          vec4 noise = worldNoise(uv, noiseScale, textureAnimation);
          vec3 c = texture(ScreenBuffer, uv).rgb;
          vec3 water = distorted(uv, noise, distortion).rgb * vec3(0.7, 0.9, 1.2) + (noise.b - 0.5) * 0.1;
          qx_FragColor = vec4(mix(c, water, lerpFactor), 1.0);
      }
    end
  end
end

// Rewind: an old tape played backwards, sepia with grain, rows torn sideways
// and scanlines, running faster with the speed.
technique Rewind
  pass P0
    state ZEnable false
    state ZWriteEnable false
    state AlphaTestEnable false
    state AlphaBlendEnable false
    state CullMode None
    vertex
      out vec2 uv;
      void main() {
          gl_Position = vec4(qx_Position.xy * 0.25, 0.0, 1.0);
          uv = qx_TexCoord0 + 0.5 * inverseScreenSize;
      }
    end
    fragment
      in vec2 uv;
      void main() {
          float roll = time * speed * 20.0;
          vec3 row = texture(Noise2D, vec2(0.5, uv.y * 0.5 + roll)).rgb;
          float tear = (row.r - 0.5) * speed * 0.5;
          vec3 c = texture(ScreenBuffer, uv + vec2(tear, 0.0)).rgb;
          vec3 grain = texture(Noise2D, uv * 4.0 + vec2(roll, -roll)).rgb;
          vec3 sepia = luminance(c) * vec3(1.07, 0.95, 0.78) + (grain.g - 0.5) * 0.12;
          sepia *= 0.9 + 0.1 * mod(floor(gl_FragCoord.y), 2.0);
          qx_FragColor = vec4(sepia, 1.0);
      }
    end
  end
end

// Menu blur: a Gaussian in two passes, across (MenuBlurX) and then down
// (MenuBlurY), each into a target of its own; a strong blur runs on a copy of
// half the size (the effect's code chooses). `radius` sets the reach in
// fiftieths of the screen height, so the blur looks the same at every window
// size: the in-game menus fade it in to 0.7, a deviation of about 5 pixels on
// a 660-line screen and 8 on a 1080-line one. Every texel within three
// deviations counts (two a lookup, read between them by the linear filter),
// so a thin line spreads into one soft band and never into a row of copies.
technique MenuBlurX
  pass P0
    state ZEnable false
    state ZWriteEnable false
    state AlphaTestEnable false
    state AlphaBlendEnable false
    state CullMode None
    vertex
      out vec2 uv;
      void main() {
          gl_Position = vec4(qx_Position.xy * 0.25, 0.0, 1.0);
          uv = qx_TexCoord0 + 0.5 * inverseScreenSize;
      }
    end
    fragment
      in vec2 uv;
      void main() { qx_FragColor = vec4(menuBlur(uv, vec2(inverseScreenSize.x, 0.0)), 1.0); }
    end
  end
end

technique MenuBlurY
  pass P0
    state ZEnable false
    state ZWriteEnable false
    state AlphaTestEnable false
    state AlphaBlendEnable false
    state CullMode None
    vertex
      out vec2 uv;
      void main() {
          gl_Position = vec4(qx_Position.xy * 0.25, 0.0, 1.0);
          uv = qx_TexCoord0 + 0.5 * inverseScreenSize;
      }
    end
    fragment
      in vec2 uv;
      void main() { qx_FragColor = vec4(menuBlur(uv, vec2(0.0, inverseScreenSize.y)), 1.0); }
    end
  end
end
